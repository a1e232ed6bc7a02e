/*
 * Produces JPEG bytes in memory with libjpeg and checks how they look once decoded. The picture
 * makers pass a row callback to one encoder, which asks for the rows from top to bottom. Other
 * functions edit finished JPEG bytes, adding an orientation segment or overwriting the frame size,
 * without encoding again. The corner functions turn a decoded picture and an expected turn into
 * four-letter strings in the same corner order, so a test can compare the two directly.
 */
#include "testing/test_pictures.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

// After <cstdio>: the decoder's header needs FILE.
#include <jpeglib.h>

namespace fm {

std::string EncodeTestJpeg(int w, int h, int quality, bool progressive, const RowFiller& fill) {
  jpeg_compress_struct cinfo;
  jpeg_error_mgr err;
  // Set before jpeg_create_compress, which may already report an error. The standard handler ends
  // the process on a fatal error, so no failure result comes back from here.
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_compress(&cinfo);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = w;
  cinfo.image_height = h;
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  // The defaults depend on in_color_space, so that is set first; quality and progression then
  // override them.
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, quality, TRUE);
  if (progressive) jpeg_simple_progression(&cinfo);
  jpeg_start_compress(&cinfo, TRUE);
  std::vector<unsigned char> row(static_cast<size_t>(w) * 3);
  for (int y = 0; y < h; ++y) {
    fill(y, row.data());
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&cinfo, &r, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  // jpeg_mem_dest allocated the buffer with malloc and leaves it to the caller, so it is copied
  // and then freed.
  std::string out(reinterpret_cast<char*>(buffer), size);
  free(buffer);
  return out;
}

// Offsets in the segment count from the byte-order mark, which is why the TIFF part is built on
// its own before the Exif prefix goes in front.
std::string ExifOrientationSegment(int orientation, bool little_endian) {
  std::string tiff;
  auto u16 = [&](uint32_t v) {
    const char lo = static_cast<char>(v & 0xFF), hi = static_cast<char>((v >> 8) & 0xFF);
    tiff += little_endian ? std::string{lo, hi} : std::string{hi, lo};
  };
  auto u32 = [&](uint32_t v) {
    if (little_endian) {
      u16(v & 0xFFFF), u16(v >> 16);
    } else {
      u16(v >> 16), u16(v & 0xFFFF);
    }
  };
  tiff += little_endian ? "II" : "MM";
  u16(42);
  u32(8);                                 // the first directory right after the header
  u16(3);                                 // entries: tag, type, count, value
  u16(0x0100), u16(4), u32(1), u32(640);  // ImageWidth, LONG
  // A SHORT fills only the first two bytes of the four-byte value field, in either byte order; the
  // extra zero pads the rest.
  u16(0x0112), u16(3), u32(1), u16(orientation), u16(0);  // Orientation, SHORT
  u16(0x0128), u16(3), u32(1), u16(2), u16(0);            // ResolutionUnit, SHORT
  u32(0);                                                 // no next directory
  // The explicit length keeps the two null bytes, which a plain C string would lose.
  const std::string body = std::string("Exif\0\0", 6) + tiff;
  // The length field counts its own two bytes but not the marker: 6 bytes of prefix and 50 of TIFF
  // give 58.
  const size_t length = body.size() + 2;
  return std::string("\xFF\xE1", 2) + static_cast<char>(length >> 8) +
         static_cast<char>(length & 0xFF) + body;
}

std::string WithExifOrientation(const std::string& jpeg, int orientation, bool little_endian) {
  return jpeg.substr(0, 2) + ExifOrientationSegment(orientation, little_endian) + jpeg.substr(2);
}

std::string MakeCornersJpeg() {
  return EncodeTestJpeg(96, 48, 100, false, [](int y, uint8_t* row) {
    for (int x = 0; x < 96; ++x) {
      uint8_t* p = row + x * 3;
      p[0] = p[1] = p[2] = 128;
      // Both squares cover whole 16 x 16 blocks, the area one chroma block spans at libjpeg's
      // default subsampling, so their colours do not mix with the grey.
      if (y >= 16) continue;
      if (x < 16) p[0] = 255, p[1] = p[2] = 0;
      if (x >= 80) p[1] = 255, p[0] = p[2] = 0;
    }
  });
}

std::string CornerColours(const RgbImage& image, int left, int top, int right, int bottom,
                          int inset) {
  std::string found;
  for (Corner corner :
       {Corner::kTopLeft, Corner::kTopRight, Corner::kBottomLeft, Corner::kBottomRight}) {
    const bool at_left = corner == Corner::kTopLeft || corner == Corner::kBottomLeft;
    const bool at_top = corner == Corner::kTopLeft || corner == Corner::kTopRight;
    // right and bottom lie outside the area, hence the -1: for 96 x 48 and an inset of 4, the
    // bottom-right sample is at (91, 43).
    const uint8_t* p = image.at(at_left ? left + inset : right - 1 - inset,
                                at_top ? top + inset : bottom - 1 - inset);
    auto is = [p](int r, int g, int b) {
      // Leaves room for JPEG loss and scaling: a red channel of 216 still passes for 255, 215 does
      // not.
      return std::abs(p[0] - r) < 40 && std::abs(p[1] - g) < 40 && std::abs(p[2] - b) < 40;
    };
    found += is(255, 0, 0) ? 'r' : is(0, 255, 0) ? 'g' : is(128, 128, 128) ? 'k' : '?';
  }
  return found;
}

std::string ExpectedCornerColours(const CornersTurned& turned) {
  std::string expected;
  for (Corner corner :
       {Corner::kTopLeft, Corner::kTopRight, Corner::kBottomLeft, Corner::kBottomRight}) {
    // Orientation 6 has red at the top right and green at the bottom right, which gives "krkg".
    expected += corner == turned.red ? 'r' : corner == turned.green ? 'g' : 'k';
  }
  return expected;
}

std::string WithClaimedSize(std::string jpeg, int w, int h) {
  // Looks for the baseline frame marker; a JPEG without it, such as a progressive one, comes back
  // unchanged.
  const size_t sof = jpeg.find(std::string("\xFF\xC0", 2));
  if (sof == std::string::npos || sof + 9 > jpeg.size()) return jpeg;
  // After the marker: length (2 bytes), precision (1), height (2), width (2), big-endian.
  jpeg[sof + 5] = static_cast<char>(h >> 8), jpeg[sof + 6] = static_cast<char>(h & 0xFF);
  // High byte first: a width of 40000 is written as 9C 40.
  jpeg[sof + 7] = static_cast<char>(w >> 8), jpeg[sof + 8] = static_cast<char>(w & 0xFF);
  return jpeg;
}

std::string MakePhotoJpeg(int w, int h) {
  // The fixed seed makes each run produce the same grain; it is captured by reference, so the
  // sequence carries on from row to row.
  uint32_t seed = 12345;
  return EncodeTestJpeg(w, h, 90, false, [&](int y, uint8_t* row) {
    for (int x = 0; x < w; ++x) {
      for (int c = 0; c < 3; ++c) {
        seed = seed * 1664525u + 1013904223u;
        const double wave = std::sin(x / (23.0 + 7 * c)) * std::cos(y / (17.0 + 5 * c));
        // The top five bits give 0 to 31, so the grain runs from -16 to 15 and the sum below stays
        // within 22 to 233.
        const int grain = static_cast<int>(seed >> 27) - 16;
        row[x * 3 + c] = static_cast<uint8_t>(std::clamp(128 + wave * 90 + grain, 0.0, 255.0));
      }
    }
  });
}

}  // namespace fm

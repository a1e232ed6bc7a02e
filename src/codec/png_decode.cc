#include "codec/png_decode.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

namespace fm {
namespace {

struct Source {
  std::string_view bytes;
  size_t at = 0;
};

void ReadFromMemory(png_structp png, png_bytep out, size_t wanted) {
  auto* src = static_cast<Source*>(png_get_io_ptr(png));
  if (wanted > src->bytes.size() - src->at) png_error(png, "file cut short");
  std::memcpy(out, src->bytes.data() + src->at, wanted);
  src->at += wanted;
}

// libpng's own words for a failure, kept in plain storage since the failure leaves by longjmp.
struct FailureText {
  char text[160] = "";
};

void Warn(png_structp, png_const_charp) {}
void Fail(png_structp png, png_const_charp message) {
  auto* failure = static_cast<FailureText*>(png_get_error_ptr(png));
  std::snprintf(failure->text, sizeof failure->text, "%s", message);
  png_longjmp(png, 1);
}

// Reads the header and sets the transformations to 8-bit RGBA whatever the colour type and
// depth. Kept free of objects with destructors across libpng calls, which leave through longjmp;
// the output buffer is sized (and allocated) only after the dimension check, outside this frame.
const char* ReadPngHeader(png_structp png, png_infop info, int64_t max_pixels, uint32_t* width,
                          uint32_t* height) {
  if (setjmp(png_jmpbuf(png))) return "not a readable PNG file";
  png_read_info(png, info);
  *width = png_get_image_width(png, info);
  *height = png_get_image_height(png, info);
  if (*width == 0 || *height == 0 ||
      static_cast<uint64_t>(*width) * static_cast<uint64_t>(*height) >
          static_cast<uint64_t>(max_pixels)) {
    return "picture too large";
  }
  const int color_type = png_get_color_type(png, info);
  // Palette and low-depth grey to 8 bits, a tRNS chunk to an alpha channel.
  png_set_expand(png);
  png_set_scale_16(png);
  if (color_type == PNG_COLOR_TYPE_GRAY || color_type == PNG_COLOR_TYPE_GRAY_ALPHA) {
    png_set_gray_to_rgb(png);
  }
  png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);  // no effect when an alpha channel exists
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  if (png_get_rowbytes(png, info) != static_cast<size_t>(*width) * 4) return "unexpected layout";
  return nullptr;
}

const char* ReadPngRows(png_structp png, png_infop info, png_bytepp rows) {
  if (setjmp(png_jmpbuf(png))) return "PNG data damaged or cut short";
  png_read_image(png, rows);
  png_read_end(png, nullptr);
  return nullptr;
}

// Blends each pixel onto white by its alpha.
void OntoWhite(const std::vector<uint8_t>& rgba, RgbImage* image) {
  const uint8_t* src = rgba.data();
  uint8_t* dst = image->pixels.data();
  const size_t count = static_cast<size_t>(image->width) * static_cast<size_t>(image->height);
  for (size_t i = 0; i < count; ++i, src += 4, dst += 3) {
    const unsigned a = src[3];
    for (int c = 0; c < 3; ++c) {
      dst[c] = static_cast<uint8_t>((src[c] * a + 255u * (255u - a) + 127u) / 255u);
    }
  }
}

// Whether every chunk lies whole within the bytes, up to IEND. libpng takes a chunk's length on
// trust (an oversized one is only a warning) and allocates it before reading, so a few bytes could
// otherwise claim two gigabytes.
bool ChunksFit(std::string_view bytes) {
  size_t at = 8;
  while (at + 8 <= bytes.size()) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data()) + at;
    const uint64_t length = (uint64_t{p[0]} << 24) | (uint64_t{p[1]} << 16) | (p[2] << 8) | p[3];
    if (at + 12 + length > bytes.size()) return false;
    if (bytes.substr(at + 4, 4) == "IEND") return true;
    at += 12 + static_cast<size_t>(length);
  }
  return false;
}

}  // namespace

bool HasPngSignature(std::string_view bytes) {
  return bytes.size() >= 8 &&
         png_sig_cmp(reinterpret_cast<png_const_bytep>(bytes.data()), 0, 8) == 0;
}

bool DecodePng(std::string_view bytes, RgbImage* image, std::string* error, int64_t max_pixels) {
  if (!HasPngSignature(bytes)) {
    *error = "not a PNG file";
    return false;
  }
  if (!ChunksFit(bytes)) {
    *error = "PNG data damaged or cut short";
    return false;
  }
  FailureText libpng_says;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &libpng_says, Fail, Warn);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (info == nullptr) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    *error = "out of memory";
    return false;
  }
  Source source{bytes, 8};
  png_set_read_fn(png, &source, ReadFromMemory);
  png_set_sig_bytes(png, 8);
  // Bounds the memory that ancillary chunks may take.
  png_set_chunk_malloc_max(png, 8u << 20);
  uint32_t width = 0, height = 0;
  const char* failure = ReadPngHeader(png, info, max_pixels, &width, &height);
  std::vector<uint8_t> rgba;
  if (failure == nullptr) {
    try {
      rgba.resize(static_cast<size_t>(width) * height * 4);
      std::vector<png_bytep> rows(height);
      for (uint32_t y = 0; y < height; ++y) {
        rows[y] = rgba.data() + static_cast<size_t>(y) * width * 4;
      }
      failure = ReadPngRows(png, info, rows.data());
    } catch (const std::bad_alloc&) {
      failure = "out of memory";
    }
  }
  png_destroy_read_struct(&png, &info, nullptr);
  if (failure == nullptr) {
    try {
      *image = RgbImage(static_cast<int>(width), static_cast<int>(height), 0);
      OntoWhite(rgba, image);
    } catch (const std::bad_alloc&) {
      failure = "out of memory";
    }
  }
  if (failure != nullptr) {
    *error = failure;
    if (libpng_says.text[0] != '\0') *error += std::string(" (") + libpng_says.text + ")";
    return false;
  }
  return true;
}

}  // namespace fm

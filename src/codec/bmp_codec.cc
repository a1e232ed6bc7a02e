/*
 * Writes RGB images as uncompressed 24-bit BMP files and reads BMP files of 1 to 32 bits per
 * pixel. Decoding checks the header, then settles masks and palette, then checks that all pixel
 * rows are present, and only after that allocates the picture. The caller's image is replaced as
 * the last step, so a refused file leaves it as it was. Numbers are stored low byte first, colours
 * blue first, and rows are padded to four bytes.
 */
#include "codec/bmp_codec.h"

#include <bit>
#include <cstring>
#include <limits>

namespace fm {
namespace {

// Does not check the range: the caller must know that `at + 1` lies within `b`. The casts to
// `uint8_t` keep bytes above 127 from turning negative. The bytes 34 12 (hexadecimal) give 0x1234.
uint16_t U16(std::string_view b, size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(b[at]) |
                               (static_cast<uint8_t>(b[at + 1]) << 8));
}
uint32_t U32(std::string_view b, size_t at) {
  return static_cast<uint32_t>(U16(b, at)) | (static_cast<uint32_t>(U16(b, at + 2)) << 16);
}
void Put16(std::string* out, uint16_t v) {
  out->push_back(static_cast<char>(v & 0xFF));
  out->push_back(static_cast<char>(v >> 8));
}
void Put32(std::string* out, uint32_t v) {
  Put16(out, static_cast<uint16_t>(v & 0xFFFF));
  Put16(out, static_cast<uint16_t>(v >> 16));
}

// One colour channel described by a bit mask, scaled to 8 bits.
struct Channel {
  uint32_t mask = 0;
  int shift = 0;
  uint64_t max = 0;
  // The mask 0x7C00 gives a shift of 10 and a top value of 31.
  explicit Channel(uint32_t m) : mask(m) {
    if (m != 0) {
      shift = std::countr_zero(m);
      max = (m >> shift);  // masks with holes still scale by their top value
    }
  }
  uint8_t Of(uint32_t px) const {
    // A channel without a mask reads as 0, which also avoids a division by zero below.
    if (max == 0) return 0;
    uint64_t v = (px & mask) >> shift;
    // Adding half of `max` rounds to the nearest value: with a top value of 31, 16 gives (4080 +
    // 15) / 31 = 132 and 31 gives 255. The 64-bit type keeps `v * 255` from overflowing under a
    // wide mask.
    return static_cast<uint8_t>((v * 255 + max / 2) / max);
  }
};

}  // namespace

std::string EncodeBmp(const RgbImage& image) {
  // An empty image becomes a file of headers only, with width and height 0.
  const uint32_t w = image.empty() ? 0 : static_cast<uint32_t>(image.width);
  const uint32_t h = image.empty() ? 0 : static_cast<uint32_t>(image.height);
  // Rounds the row up to a multiple of four: 5 pixels are 15 bytes and take 16.
  const uint32_t stride = (w * 3 + 3) & ~3u;
  const uint32_t data_size = stride * h;
  std::string out;
  out.reserve(54 + data_size);
  out += "BM";
  // The 54 bytes are the file header of 14 and the info header of 40.
  Put32(&out, 54 + data_size);
  Put32(&out, 0);
  Put32(&out, 54);
  Put32(&out, 40);
  Put32(&out, w);
  Put32(&out, h);
  Put16(&out, 1);
  Put16(&out, 24);
  Put32(&out, 0);  // BI_RGB
  Put32(&out, data_size);
  Put32(&out, 3780);  // 96 dots per inch in dots per metre
  Put32(&out, 3780);
  Put32(&out, 0);
  Put32(&out, 0);
  // Reused for every row; the padding bytes at its end are never written and stay zero.
  std::string row(stride, '\0');
  // The bottom row goes first. The test before the decrement lets the unsigned counter stop at 0
  // and skips the loop when `h` is 0.
  for (uint32_t y = h; y-- > 0;) {
    const uint8_t* src = image.row(static_cast<int>(y));
    for (uint32_t x = 0; x < w; ++x) {
      row[x * 3] = static_cast<char>(src[x * 3 + 2]);
      row[x * 3 + 1] = static_cast<char>(src[x * 3 + 1]);
      row[x * 3 + 2] = static_cast<char>(src[x * 3]);
    }
    out += row;
  }
  return out;
}

bool DecodeBmp(std::string_view b, RgbImage* image, int64_t max_pixels) {
  // 26 bytes are the file header and the smallest info header (14 + 12), which covers the reads up
  // to the check for longer headers.
  if (b.size() < 26 || b[0] != 'B' || b[1] != 'M') return false;
  const uint32_t data_offset = U32(b, 10);
  const uint32_t header_size = U32(b, 14);
  int64_t width, height;
  uint32_t bits, compression = 0, colours_used = 0;
  size_t palette_at = 14 + static_cast<size_t>(header_size);
  size_t palette_entry = 4;
  uint32_t masks[3] = {0, 0, 0};
  if (header_size == 12) {  // OS/2 core header
    width = U16(b, 18);
    height = U16(b, 20);
    bits = U16(b, 24);
    palette_entry = 3;
  } else if (header_size >= 40 && header_size <= 4096) {
    if (b.size() < 14 + size_t{header_size}) return false;
    // Width and height are signed here; a negative height marks rows stored from the top down.
    width = static_cast<int32_t>(U32(b, 18));
    height = static_cast<int32_t>(U32(b, 22));
    bits = U16(b, 28);
    compression = U32(b, 30);
    colours_used = U32(b, 46);
    if (compression == 3 || compression == 6) {  // BI_BITFIELDS, BI_ALPHABITFIELDS
      // A header of 52 bytes or more holds the masks itself. With a shorter one they follow it,
      // and the palette starts after them; a fourth mask is skipped, not used.
      if (header_size >= 52) {
        for (int i = 0; i < 3; ++i) masks[i] = U32(b, 54 + 4 * i);
      } else {
        const size_t mask_bytes = compression == 6 ? 16 : 12;
        if (b.size() < palette_at + mask_bytes) return false;
        for (int i = 0; i < 3; ++i) masks[i] = U32(b, palette_at + 4 * i);
        palette_at += mask_bytes;
      }
    } else if (compression != 0) {
      return false;  // run-length and embedded JPEG/PNG forms are not read
    }
  } else {
    return false;
  }
  if (U16(b, header_size == 12 ? 22 : 26) != 1) return false;  // planes
  const bool top_down = height < 0;
  // Held in 64 bits, so even the lowest 32-bit height can be negated, and the product below cannot
  // overflow.
  if (top_down) height = -height;
  if (width <= 0 || height <= 0) return false;
  if (width * height > max_pixels) return false;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return false;
  if ((compression == 3 || compression == 6) && bits != 16 && bits != 32) return false;

  // The palette.
  uint8_t palette[256][3] = {};
  uint32_t palette_size = 0;
  if (bits <= 8) {
    const uint32_t most = 1u << bits;
    // A count of 0 stands for the full palette. Cutting larger counts to 256 at most keeps the
    // loop below within the array.
    palette_size = colours_used == 0 || colours_used > most ? most : colours_used;
    // The palette ends where the pixels begin (or at the end of the file).
    const size_t end =
        data_offset >= palette_at && data_offset <= b.size() ? data_offset : b.size();
    if (palette_at > end) return false;
    const size_t room = (end - palette_at) / palette_entry;
    // A palette cut short keeps the entries that fit.
    if (room < palette_size) palette_size = static_cast<uint32_t>(room);
    for (uint32_t i = 0; i < palette_size; ++i) {
      const size_t at = palette_at + i * palette_entry;
      palette[i][0] = static_cast<uint8_t>(b[at + 2]);
      palette[i][1] = static_cast<uint8_t>(b[at + 1]);
      palette[i][2] = static_cast<uint8_t>(b[at]);
    }
    if (palette_size == 0) return false;
  }
  if (bits == 16 && compression == 0) {
    // Without masks of its own, a 16-bit pixel has five bits for each colour and an unused top
    // bit.
    masks[0] = 0x7C00;
    masks[1] = 0x03E0;
    masks[2] = 0x001F;
  } else if (bits == 32 && compression == 0) {
    masks[0] = 0xFF0000;
    masks[1] = 0x00FF00;
    masks[2] = 0x0000FF;
  }
  const Channel red(masks[0]), green(masks[1]), blue(masks[2]);

  // Rows are padded to 32 bits: 33 pixels of 1 bit fill two units, 8 bytes.
  const uint64_t stride = ((static_cast<uint64_t>(width) * bits + 31) / 32) * 4;
  // The offset is tested first, as the subtraction would wrap around if it lay past the end.
  if (data_offset > b.size() || stride * static_cast<uint64_t>(height) > b.size() - data_offset) {
    return false;  // cut short
  }
  RgbImage out(static_cast<int>(width), static_cast<int>(height), 0);
  for (int64_t row = 0; row < height; ++row) {
    const auto* src = reinterpret_cast<const uint8_t*>(b.data()) + data_offset + row * stride;
    // Rows stored from the bottom up are turned over: of 3 rows, the first in the file becomes row
    // 2.
    uint8_t* dst = out.row(static_cast<int>(top_down ? row : height - 1 - row));
    for (int64_t x = 0; x < width; ++x, dst += 3) {
      switch (bits) {
        case 1:
        case 4:
        case 8: {
          const uint64_t bit = static_cast<uint64_t>(x) * bits;
          // The leftmost pixel sits in the highest bits. With 4 bits, x = 2 starts at bit 8 and
          // takes the upper half of byte 1 (shift 4); x = 3 takes the lower half (shift 0).
          const uint32_t index = (src[bit / 8] >> (8 - bits - (bit % 8))) & ((1u << bits) - 1);
          if (index < palette_size) std::memcpy(dst, palette[index], 3);
          break;  // an index past the palette stays black
        }
        case 16: {
          const uint32_t px = src[x * 2] | (src[x * 2 + 1] << 8);
          dst[0] = red.Of(px);
          dst[1] = green.Of(px);
          dst[2] = blue.Of(px);
          break;
        }
        case 24:
          dst[0] = src[x * 3 + 2];
          dst[1] = src[x * 3 + 1];
          dst[2] = src[x * 3];
          break;
        case 32: {
          // The top byte is widened to unsigned before its shift, as a value above 127 would not
          // fit a signed `int`.
          const uint32_t px = src[x * 4] | (src[x * 4 + 1] << 8) | (src[x * 4 + 2] << 16) |
                              (static_cast<uint32_t>(src[x * 4 + 3]) << 24);
          dst[0] = red.Of(px);
          dst[1] = green.Of(px);
          dst[2] = blue.Of(px);
          break;
        }
      }
    }
  }
  *image = std::move(out);
  return true;
}

}  // namespace fm

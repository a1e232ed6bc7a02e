#include "codec/exif_orientation.h"

#include <cstddef>
#include <cstring>

namespace fm {
namespace {

constexpr uint8_t kExifHeader[6] = {'E', 'x', 'i', 'f', 0, 0};
constexpr uint32_t kOrientationTag = 0x0112;
constexpr uint32_t kTypeShort = 3;
constexpr size_t kEntryBytes = 12;

// The TIFF block inside the segment, read in its own byte order. Every read is checked against
// the block's end: the segment comes from outside and may claim anything.
class TiffBlock {
 public:
  TiffBlock(const uint8_t* data, size_t size, bool little)
      : data_(data), size_(size), little_(little) {}
  bool Has(uint64_t at, uint64_t bytes) const { return at <= size_ && bytes <= size_ - at; }
  // Callers check Has first.
  uint32_t U16(size_t at) const {
    const uint32_t a = data_[at], b = data_[at + 1];
    return little_ ? a | (b << 8) : (a << 8) | b;
  }
  uint32_t U32(size_t at) const {
    return little_ ? U16(at) | (U16(at + 2) << 16) : (U16(at) << 16) | U16(at + 2);
  }

 private:
  const uint8_t* data_;
  size_t size_;
  bool little_;
};

}  // namespace

ExifOrientation ReadExifOrientation(const uint8_t* data, size_t size) {
  if (data == nullptr || size < sizeof kExifHeader ||
      std::memcmp(data, kExifHeader, sizeof kExifHeader) != 0) {
    return kOrientNormal;
  }
  const uint8_t* tiff = data + sizeof kExifHeader;
  const size_t n = size - sizeof kExifHeader;
  // The TIFF header: byte order ("II" little-endian, "MM" big-endian), 42, the first directory's
  // offset from the header's start.
  if (n < 8) return kOrientNormal;
  bool little = false;
  if (tiff[0] == 'I' && tiff[1] == 'I') {
    little = true;
  } else if (!(tiff[0] == 'M' && tiff[1] == 'M')) {
    return kOrientNormal;
  }
  const TiffBlock block(tiff, n, little);
  if (block.U16(2) != 42) return kOrientNormal;
  const uint64_t directory = block.U32(4);
  if (!block.Has(directory, 2)) return kOrientNormal;
  // The directory: a count, then entries of tag, type, count and a four-byte value field (a
  // single SHORT sits in its first two bytes).
  const uint32_t entries = block.U16(static_cast<size_t>(directory));
  for (uint32_t i = 0; i < entries; ++i) {
    const uint64_t entry = directory + 2 + uint64_t{i} * kEntryBytes;
    if (!block.Has(entry, kEntryBytes)) break;
    const size_t at = static_cast<size_t>(entry);
    if (block.U16(at) != kOrientationTag) continue;
    if (block.U16(at + 2) != kTypeShort || block.U32(at + 4) < 1) return kOrientNormal;
    const uint32_t value = block.U16(at + 8);
    if (value < kOrientNormal || value > kOrientRotate270) return kOrientNormal;
    return static_cast<ExifOrientation>(value);
  }
  return kOrientNormal;
}

RgbImage Orient(const RgbImage& image, ExifOrientation orientation) {
  const int w = image.width, h = image.height;
  const bool swap = SwapsSides(orientation);
  RgbImage out;
  out.width = swap ? h : w;
  out.height = swap ? w : h;
  // Every pixel is written below, so the memory is not filled first.
  out.pixels.resize(image.pixels.size());
  if (image.empty()) return out;
  // The stored pixel (sx, sy) that shows at (x, y) once the photo is upright, as
  // sx = x0 + ax * x + bx * y and sy = y0 + ay * x + by * y.
  int x0 = 0, ax = 1, bx = 0, y0 = 0, ay = 0, by = 1;
  switch (orientation) {
    case kOrientNormal:
      break;
    case kOrientMirrorHorizontal:
      x0 = w - 1, ax = -1;
      break;
    case kOrientRotate180:
      x0 = w - 1, ax = -1, y0 = h - 1, by = -1;
      break;
    case kOrientMirrorVertical:
      y0 = h - 1, by = -1;
      break;
    case kOrientTranspose:
      ax = 0, bx = 1, ay = 1, by = 0;
      break;
    case kOrientRotate90:
      ax = 0, bx = 1, y0 = h - 1, ay = -1, by = 0;
      break;
    case kOrientTransverse:
      x0 = w - 1, ax = 0, bx = -1, y0 = h - 1, ay = -1, by = 0;
      break;
    case kOrientRotate270:
      x0 = w - 1, ax = 0, bx = -1, ay = 1, by = 0;
      break;
  }
  // The same in byte offsets into the stored pixels: a step along an upright row, and one down
  // an upright column.
  const ptrdiff_t stride = static_cast<ptrdiff_t>(image.stride());
  const ptrdiff_t along = ptrdiff_t{ax} * 3 + ptrdiff_t{ay} * stride;
  const ptrdiff_t down = ptrdiff_t{bx} * 3 + ptrdiff_t{by} * stride;
  const uint8_t* stored = image.pixels.data();
  const ptrdiff_t first = ptrdiff_t{x0} * 3 + ptrdiff_t{y0} * stride;
  for (int y = 0; y < out.height; ++y) {
    uint8_t* to = out.row(y);
    ptrdiff_t at = first + down * y;
    for (int x = 0; x < out.width; ++x, to += 3, at += along) std::memcpy(to, stored + at, 3);
  }
  return out;
}

}  // namespace fm

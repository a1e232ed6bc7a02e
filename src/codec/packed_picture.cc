/*
 * Packs a picture's pixels into runs and spans and expands them again. Pack walks the pixels as
 * one sequence, ignoring row ends, and writes a piece only once its length is known; Unpack
 * replays the pieces in the same order. For five pixels A followed by B and C, the words are 5 <<
 * 1 | 1 = 11 with one pixel and 2 << 1 = 4 with two, 17 bytes instead of 21.
 */
#include "codec/packed_picture.h"

#include <cstring>

namespace fm {

namespace {

// Shorter runs are cheaper as part of a span.
constexpr size_t kMinRun = 4;

// Stored in the machine's own byte order, which Unpack reads back the same way.
void PutWord(std::vector<uint8_t>* out, uint32_t word) {
  uint8_t bytes[4];
  std::memcpy(bytes, &word, 4);
  out->insert(out->end(), bytes, bytes + 4);
}

bool SamePixel(const uint8_t* a, const uint8_t* b) {
  return a[0] == b[0] && a[1] == b[1] && a[2] == b[2];
}

}  // namespace

bool PackedPicture::Pack(const Picture& picture, size_t limit) {
  // Done before anything can be refused, so no earlier pieces survive a false result. clear alone
  // would keep the capacity, which bytes() reports.
  data_.clear();
  data_.shrink_to_fit();
  const RgbImage& image = picture.bitmap;
  const size_t pixels = image.empty() ? 0 : static_cast<size_t>(image.width) * image.height;
  const uint8_t* p = image.pixels.data();
  std::vector<uint8_t> out;
  // Pixels from span_start up to at have been passed but not written; they wait to become a span.
  size_t at = 0, span_start = 0;
  // Pieces are counted in 31 bits.
  constexpr size_t kMaxPiece = (size_t{1} << 31) - 1;
  const auto flush_span = [&](size_t end) {
    while (span_start < end) {
      const size_t count = std::min(end - span_start, kMaxPiece);
      PutWord(&out, static_cast<uint32_t>(count << 1));
      out.insert(out.end(), p + span_start * 3, p + (span_start + count) * 3);
      span_start += count;
    }
  };
  while (at < pixels) {
    size_t run = 1;
    while (at + run < pixels && run < kMaxPiece && SamePixel(p + at * 3, p + (at + run) * 3)) {
      ++run;
    }
    // A run takes 7 bytes, and up to 4 more for the word of a span that resumes after it. Four
    // pixels inside a span take 12 bytes, three only 9.
    if (run >= kMinRun) {
      flush_span(at);
      PutWord(&out, static_cast<uint32_t>(run << 1 | 1));
      out.insert(out.end(), p + at * 3, p + at * 3 + 3);
      at += run;
      span_start = at;
    } else {
      at += run;
    }
    // Stops early, as out only grows. Waiting pixels are not counted yet, so the check after the
    // last flush is still needed.
    if (out.size() > limit) return false;
  }
  flush_span(pixels);
  if (out.size() > limit) return false;
  out.shrink_to_fit();
  data_ = std::move(out);
  width_ = image.width;
  height_ = image.height;
  himetric_width_ = picture.himetric_width;
  himetric_height_ = picture.himetric_height;
  scale_denom_ = picture.scale_denom;
  return true;
}

Picture PackedPicture::Unpack() const {
  Picture picture;
  picture.himetric_width = himetric_width_;
  picture.himetric_height = himetric_height_;
  picture.scale_denom = scale_denom_;
  RgbImage& image = picture.bitmap;
  image.width = width_;
  image.height = height_;
  // Made without a fill: every byte is written below.
  image.pixels = PixelBuffer(static_cast<size_t>(width_) * static_cast<size_t>(height_) * 3);
  uint8_t* out = image.pixels.data();
  const uint8_t* in = data_.data();
  const uint8_t* const end = in + data_.size();
  while (in < end) {
    uint32_t word;
    // Pieces are not aligned to 4 bytes, a run being 7 bytes long, hence the copy.
    std::memcpy(&word, in, 4);
    in += 4;
    const size_t count = word >> 1;
    if (word & 1) {
      // One pixel, then the written part copied onto what follows, doubling each time.
      std::memcpy(out, in, 3);
      in += 3;
      size_t done = 1;
      while (done < count) {
        // Never more than is already written, so source and target cannot overlap. A run of 10
        // copies 1, 2, 4 and then 2 pixels.
        const size_t copy = std::min(done, count - done);
        std::memcpy(out + done * 3, out, copy * 3);
        done += copy;
      }
    } else {
      std::memcpy(out, in, count * 3);
      in += count * 3;
    }
    out += count * 3;
  }
  return picture;
}

}  // namespace fm

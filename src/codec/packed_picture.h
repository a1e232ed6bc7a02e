// A decoded picture kept in little memory: its pixels as runs of one colour and spans of pixels
// stored as they are. A layout's background is mostly flat colour, so a long-lived worker can
// keep it for a tenth of its size or less and unpack it far faster than the JPEG decodes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "codec/picture.h"

namespace fm {

class PackedPicture {
 public:
  // Packs `picture`; false, with nothing kept, when the packed form would take more than `limit`
  // bytes (a photograph packs to about its own size, and is not worth keeping so).
  bool Pack(const Picture& picture, size_t limit);
  // The picture as it was packed, pixel for pixel, with its HIMETRIC size and scale.
  Picture Unpack() const;
  // The memory the packed form takes.
  size_t bytes() const { return data_.capacity(); }

 private:
  int32_t width_ = 0;
  int32_t height_ = 0;
  int32_t himetric_width_ = 0;
  int32_t himetric_height_ = 0;
  int32_t scale_denom_ = 1;
  // Pieces one after another: a 32-bit word (count << 1 | 1 for a run, count << 1 for a span),
  // then one pixel for a run or `count` pixels for a span.
  std::vector<uint8_t> data_;
};

}  // namespace fm

// The part of a box that lies on a picture, for the copies onto a canvas: a box may reach past
// any edge, and only its part on the picture is drawn.
#pragma once

#include <algorithm>
#include <cstdint>

#include "codec/image.h"

namespace fm {

// Columns [x0, x1) and rows [y0, y1) of a picture.
struct Clip {
  int x0, y0, x1, y1;
  bool empty() const { return x0 >= x1 || y0 >= y1; }
};

// The part of a w x h box at (dx, dy) that lies on `image`; sums are taken in 64 bits, so a box
// near the limits of int does not wrap around.
inline Clip ClipToPicture(const RgbImage& image, int dx, int dy, int w, int h) {
  return Clip{std::max(dx, 0), std::max(dy, 0),
              static_cast<int>(std::min<int64_t>(int64_t{dx} + w, image.width)),
              static_cast<int>(std::min<int64_t>(int64_t{dy} + h, image.height))};
}

}  // namespace fm

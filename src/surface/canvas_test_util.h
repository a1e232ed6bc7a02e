// Test support for the canvas and its stretches: rows of grey levels in, red levels out.
#pragma once

#include <initializer_list>
#include <vector>

#include "codec/image.h"
#include "surface/canvas.h"

namespace fm {

// A one-row grey picture with the given levels.
inline RgbImage GreyRow(std::initializer_list<int> levels) {
  RgbImage image(static_cast<int>(levels.size()), 1, 0);
  int x = 0;
  for (int v : levels) {
    uint8_t* p = image.at(x++, 0);
    p[0] = p[1] = p[2] = static_cast<uint8_t>(v);
  }
  return image;
}

// The red levels of row `y` of a canvas.
inline std::vector<int> RedRow(const Canvas& canvas, int y) {
  std::vector<int> out;
  for (int x = 0; x < canvas.width(); ++x) out.push_back(RedOf(canvas.GetPixel(x, y)));
  return out;
}

}  // namespace fm

// Test support: pixels of a picture and the box around those of interest, as the drawing tests
// find ink. A box is [left, right) x [top, bottom).
#pragma once

#include <algorithm>
#include <cstdint>
#include <ostream>

#include "codec/image.h"

namespace fm {

struct PixelBox {
  int left = 0, top = 0, right = 0, bottom = 0;
  bool empty() const { return right <= left || bottom <= top; }
  bool operator==(const PixelBox&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const PixelBox& b) {
  if (b.empty()) return os << "(nothing)";
  return os << "[" << b.left << "," << b.top << " - " << b.right << "," << b.bottom << ")";
}

// A brochure page in pixels: US Letter at 300 dots per inch.
constexpr int kPageWidth = 2550;
constexpr int kPageHeight = 3300;

constexpr Colour kWhite = RGB(255, 255, 255);
constexpr Colour kBlack = RGB(0, 0, 0);

inline bool SameColour(const uint8_t* p, Colour c) {
  return p[0] == RedOf(c) && p[1] == GreenOf(c) && p[2] == BlueOf(c);
}

inline Colour PixelOf(const RgbImage& image, int x, int y) {
  const uint8_t* p = image.at(x, y);
  return RGB(p[0], p[1], p[2]);
}

inline PixelBox WholePage(const RgbImage& image) {
  return PixelBox{0, 0, image.width, image.height};
}

// The box around every pixel in `area` (cut to the picture) that `pred` picks; empty when none.
template <typename Pred>
PixelBox FindPixels(const RgbImage& image, PixelBox area, Pred pred) {
  area.left = std::max(area.left, 0), area.top = std::max(area.top, 0);
  area.right = std::min(area.right, image.width), area.bottom = std::min(area.bottom, image.height);
  PixelBox found{area.right, area.bottom, area.left, area.top};
  for (int y = area.top; y < area.bottom; ++y) {
    for (int x = area.left; x < area.right; ++x) {
      if (!pred(image.at(x, y))) continue;
      found.left = std::min(found.left, x), found.right = std::max(found.right, x + 1);
      found.top = std::min(found.top, y), found.bottom = std::max(found.bottom, y + 1);
    }
  }
  return found.empty() ? PixelBox{} : found;
}

// The box around every pixel in `area` whose colour is not `background`.
inline PixelBox InkBox(const RgbImage& image, PixelBox area, Colour background = kWhite) {
  return FindPixels(image, area,
                    [background](const uint8_t* p) { return !SameColour(p, background); });
}
inline PixelBox InkBox(const RgbImage& image, Colour background = kWhite) {
  return InkBox(image, WholePage(image), background);
}

}  // namespace fm

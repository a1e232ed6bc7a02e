// An 8-bit RGB picture in memory: rows top-down, three bytes a pixel (red, green, blue), no row
// padding. The canvas, the picture loaders and the image writers all speak it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace fm {

struct RgbImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;  // width * height * 3 bytes

  RgbImage() = default;
  RgbImage(int w, int h, uint8_t fill = 255)
      : width(w), height(h), pixels(static_cast<size_t>(w) * static_cast<size_t>(h) * 3, fill) {}

  bool empty() const { return width <= 0 || height <= 0; }
  size_t stride() const { return static_cast<size_t>(width) * 3; }
  uint8_t* row(int y) { return pixels.data() + static_cast<size_t>(y) * stride(); }
  const uint8_t* row(int y) const { return pixels.data() + static_cast<size_t>(y) * stride(); }
  uint8_t* at(int x, int y) { return row(y) + static_cast<size_t>(x) * 3; }
  const uint8_t* at(int x, int y) const { return row(y) + static_cast<size_t>(x) * 3; }
};

// Colours are 24-bit values with red in the lowest byte, as the drawing code writes them.
using Colour = uint32_t;
constexpr Colour RGB(uint8_t r, uint8_t g, uint8_t b) {
  return static_cast<Colour>(r) | (static_cast<Colour>(g) << 8) | (static_cast<Colour>(b) << 16);
}
constexpr uint8_t RedOf(Colour c) { return c & 0xFF; }
constexpr uint8_t GreenOf(Colour c) { return (c >> 8) & 0xFF; }
constexpr uint8_t BlueOf(Colour c) { return (c >> 16) & 0xFF; }

}  // namespace fm

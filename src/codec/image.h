// An 8-bit RGB picture in memory: rows top-down, three bytes a pixel (red, green, blue), no row
// padding. The canvas, the picture loaders and the image writers all speak it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>
#include <vector>

namespace fm {

// Memory for pictures. A picture of kHugePictureBytes or more gets whole 2 MB pages, aligned and
// advised as huge pages: a page, zeroed by the kernel, costs one fault instead of 512, and page
// faults are a good part of a run's time. Smaller ones come from the ordinary heap. Big ones given
// back are kept for the next big picture, so that a run touches as little fresh memory as it can.
constexpr size_t kHugePictureBytes = size_t{256} << 10;
void* AllocatePictureMemory(size_t bytes);                    // throws std::bad_alloc
void FreePictureMemory(void* memory, size_t bytes) noexcept;  // `bytes` as allocated
// Gives the blocks kept for the next big picture back to the system, the largest kept first while
// they stay within `keep_bytes`: a long-lived worker keeps its canvas's block from request to
// request, but not every photo size it ever met.
void ReleaseKeptPictureMemory(size_t keep_bytes) noexcept;

// Elements made without a value are left as they are: a picture that is about to be written
// whole (a decoder's output) is not filled first. Every other picture is made with its fill.
template <typename T>
struct PictureAllocator {
  using value_type = T;
  PictureAllocator() = default;
  template <typename U>
  PictureAllocator(const PictureAllocator<U>&) noexcept {}
  T* allocate(size_t n) { return static_cast<T*>(AllocatePictureMemory(n * sizeof(T))); }
  void deallocate(T* p, size_t n) noexcept { FreePictureMemory(p, n * sizeof(T)); }
  template <typename U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <typename U, typename... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
  template <typename U>
  bool operator==(const PictureAllocator<U>&) const noexcept {
    return true;
  }
};

using PixelBuffer = std::vector<uint8_t, PictureAllocator<uint8_t>>;

struct RgbImage {
  int width = 0;
  int height = 0;
  PixelBuffer pixels;  // width * height * 3 bytes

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

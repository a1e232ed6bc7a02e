// Test support: a box of pixels, [left, right) x [top, bottom), as the drawing tests find ink.
#pragma once

#include <ostream>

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

}  // namespace fm

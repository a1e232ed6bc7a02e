#include "render/format_thousands.h"

#include <cstdlib>

namespace fm {

std::string FormatThousands(int32_t value) {
  // Widened first so that the lowest 32-bit value has an absolute value too.
  int64_t wide = value;
  std::string s = std::to_string(std::llabs(wide));
  for (int64_t k = static_cast<int64_t>(s.size()) - 3; k > 0; k -= 3) {
    s.insert(static_cast<size_t>(k), ",");
  }
  return value < 0 ? "-" + s : s;
}

}  // namespace fm

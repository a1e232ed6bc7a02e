#include "listing/format_thousands.h"

#include <cstdlib>

namespace fm {

std::string FormatThousands(int32_t value) {
  // Widened first so that the lowest 32-bit value has an absolute value too.
  const int64_t wide = value;
  const std::string digits = std::to_string(std::llabs(wide));
  std::string s;
  s.reserve(digits.size() + digits.size() / 3 + 1);
  if (value < 0) s.push_back('-');
  for (size_t i = 0; i < digits.size(); ++i) {
    // A comma before every group of three counted from the right, never in front.
    if (i > 0 && (digits.size() - i) % 3 == 0) s.push_back(',');
    s.push_back(digits[i]);
  }
  return s;
}

}  // namespace fm

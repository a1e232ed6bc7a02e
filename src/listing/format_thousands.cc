#include "listing/format_thousands.h"

#include <cstdint>

namespace fm {

std::string FormatThousands(int64_t value) {
  // The magnitude as unsigned, so that the lowest 64-bit value has one too.
  const uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : value;
  const std::string digits = std::to_string(magnitude);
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

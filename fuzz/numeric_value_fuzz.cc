// The numeric value of a text, the half-to-even conversions and the text form of a number.
#include <cmath>
#include <string>

#include "base/numeric.h"
#include "base/run_error.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const double value = fm::NumericValue(text);
  const double rounded = fm::RoundHalfEven(value);
  if (std::isfinite(value)) {
    FUZZ_CHECK(std::fabs(rounded - value) <= 0.5);
  }
  const std::optional<int32_t> small = fm::ToInt32(value);
  try {
    const int32_t clng = fm::CLng(value);
    FUZZ_CHECK(small.has_value() && *small == clng);
  } catch (const fm::RunError& e) {
    FUZZ_CHECK(e.number() == fm::kErrOverflow && !small.has_value());
  }
  for (int digits : {15, 7}) {
    const std::string shown = fm::NumberText(value, digits);
    // A finite number's text reads back as nearly the same number.
    if (std::isfinite(value)) {
      const double back = fm::NumericValue(shown);
      const double tolerance = std::fabs(value) * (digits == 15 ? 1e-14 : 1e-6);
      if (!(std::fabs(back - value) <= tolerance)) {
        std::fprintf(stderr, "value %.17g shown as \"%s\" reads back as %.17g\n", value,
                     shown.c_str(), back);
        std::abort();
      }
    }
  }
  if (small) fm::IntText(*small);
  return 0;
}

// The brochure data file under both feature rules, and the field reading of each line.
#include <cmath>
#include <string>

#include "base/run_error.h"
#include "base/text.h"
#include "fuzz_support.h"
#include "render/brochure_data.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  for (fm::FeatureRule rule : {fm::FeatureRule::kFileOrder, fm::FeatureRule::kNumbered}) {
    try {
      const fm::BrochureData parsed = fm::ParseBrochureData(text, rule);
      // One entry per field at most, each numbered by a whole, finite, non-negative number.
      FUZZ_CHECK(parsed.ind.size() <= size + 1);
      for (const auto& [number, box] : parsed.ind) {
        FUZZ_CHECK(number >= 0 && number == std::floor(number) && std::isfinite(number));
      }
      FUZZ_CHECK(parsed.features.size() <= size + 1);
      // Texts come out as UTF-8, unless the file's own mark promised UTF-8 and broke it.
      if (text.substr(0, 3) != "\xEF\xBB\xBF") {
        for (const std::string& feature : parsed.features) FUZZ_CHECK(fm::IsUtf8(feature));
      }
    } catch (const fm::RunError& e) {
      // A run-time failure ends the drawing; the only one this parsing raises is a bad index.
      FUZZ_CHECK(e.number() == fm::kErrSubscript || e.number() == fm::kErrOverflow);
    }
  }
  std::string name, value;
  fm::HiddenFieldValue(text, &name, &value);
  FUZZ_CHECK(name.size() <= size && value.size() <= size);
  return 0;
}

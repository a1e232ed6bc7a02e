// The brochure data file under both feature rules, and the field reading of each line.
#include <string>

#include "base/run_error.h"
#include "fuzz_support.h"
#include "render/brochure_data.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  for (fm::FeatureRule rule : {fm::FeatureRule::kFileOrder, fm::FeatureRule::kNumbered}) {
    try {
      const fm::BrochureData parsed = fm::ParseBrochureData(text, rule);
      FUZZ_CHECK(!parsed.ind.empty());
      FUZZ_CHECK(parsed.ind.size() <= static_cast<size_t>(fm::kMaxBrochureIndex) + 1);
      FUZZ_CHECK(parsed.features.size() <= size + 1);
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

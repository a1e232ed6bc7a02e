// Numbers and dates read out of parameter values: a text (the whole input) and, from the first
// eight bytes, a double, a single and a date serial.
#include <cmath>
#include <cstring>
#include <string>

#include "base/vbdate.h"
#include "db/coercion.h"
#include "fuzz_support.h"

namespace {

void Try(const fm::DbValue& value) {
  fm::ParseNumber(value);
  const fm::DbValue date = fm::ParseDateValue(value);
  FUZZ_CHECK(date.IsNull() || date.kind() == fm::DbValue::Kind::kDate);
  fm::ValueText(value);
  if (!date.IsNull()) fm::ValueText(date);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = (fm::fuzz::UseScratchProgramFolder(), true);
  (void)ready;
  Try(fm::DbValue(std::string(reinterpret_cast<const char*>(data), size)));
  if (size >= 8) {
    double d;
    std::memcpy(&d, data, sizeof d);
    float f;
    std::memcpy(&f, data, sizeof f);
    Try(fm::DbValue(d));
    Try(fm::DbValue(f));
    // A date value comes from the catalog driver, whose dates lie within years 100 to 9999.
    if (d >= -657434.0 && d < 2958466.0) Try(fm::DbValue(fm::VbDate{d}));
  }
  fm::fuzz::ForgetLogs();
  return 0;
}

/*
 * Checks comma grouping at the lengths where a comma first appears and at the limits of 32 and 64
 * bits.
 */
#include "listing/format_thousands.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace fm {
namespace {

// -100 guards the sign: counted as a digit, it would make four characters and give "-,100". The
// lowest 64-bit value has no positive counterpart in int64_t, so plain negation would overflow.
TEST(FormatThousandsTest, GroupsDigitsInThrees) {
  struct Case {
    int64_t value;
    const char* text;
  } cases[] = {
      {0, "0"},
      {7, "7"},
      {999, "999"},
      {1000, "1,000"},
      {12345, "12,345"},
      {100000, "100,000"},
      {1234567, "1,234,567"},
      {std::numeric_limits<int32_t>::max(), "2,147,483,647"},
      // The sign stays in front of the groups rather than counting as a digit.
      {-100, "-100"},
      {-1234, "-1,234"},
      {-999999, "-999,999"},
      {std::numeric_limits<int32_t>::min(), "-2,147,483,648"},
      {45000000000, "45,000,000,000"},
      {std::numeric_limits<int64_t>::max(), "9,223,372,036,854,775,807"},
      {std::numeric_limits<int64_t>::min(), "-9,223,372,036,854,775,808"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatThousands(c.value), c.text) << c.value;
}

}  // namespace
}  // namespace fm

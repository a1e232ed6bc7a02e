/*
 * Checks the text helpers with tables of inputs and exact outputs, mostly at the points where a
 * rule changes: a digit count, a Null against an empty text, a missing part. The helpers keep
 * nothing that one case could pass to the next, so cases can be added in any order.
 */
#include "listing/formatting.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace fm {
namespace {

// Eleven digits are a country code and number only when the first is 1; otherwise "25551234567" is
// ten digits and the extension 7. "1234" is padded to 0000001234, giving "000-000-1234", and loses
// one "000-".
TEST(FormatPhoneTest, Cases) {
  struct Case {
    const char *in, *out;
  } cases[] = {
      {"(555) 123-4567", "555-123-4567"},
      {"1-800-555-1234", "1-800-555-1234"},
      {"15551234567", "1-555-123-4567"},
      {"5551234", "555-1234"},
      {"555-123-4567 ext 89", "555-123-4567x89"},
      {"25551234567", "255-512-3456x7"},
      {"555123456712345678901", "555-123-4567x1234567"},  // at most seven extension digits
      {"", ""},
      {"000", ""},
      {"no digits", ""},
      {"1234", "000-1234"},  // only the first "000-" is dropped
      {"0005551234", "555-1234"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatPhone(c.in), c.out) << c.in;
}

// Six to eight digits are padded to nine, so 123456 becomes 000123456 and prints as "00012-3456".
// Ten digits keep the first five and the last four: 2147483647 loses its 8. The lowest int32_t
// checks that the sign is dropped in a wider type.
TEST(FormatZipTest, Cases) {
  struct Case {
    int32_t in;
    const char* out;
  } cases[] = {
      {0, ""},
      {123, "00123"},
      {62704, "62704"},
      {-62704, "62704"},
      {1234567, "00123-4567"},
      {627041234, "62704-1234"},
      {123456, "00012-3456"},
      {2147483647, "21474-3647"},
      {-2147483647 - 1, "21474-3648"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatZip(c.in), c.out) << c.in;
}

TEST(CharacterFiltersTest, Cases) {
  EXPECT_EQ(SlugChars("St. Mary's Ct"), "St Marys Ct");
  EXPECT_EQ(SlugChars("Winston-Salem"), "WinstonSalem");
  // The "&" goes but the spaces on both sides stay, hence two in a row.
  EXPECT_EQ(SlugChars("Caf\u00e9 & Bar_1"), "Cafe  Bar1");
  // Any alphabet gives a readable ASCII slug; signs without a reading are left out.
  EXPECT_EQ(SlugChars("\u0141\u00f3d\u017a Stra\u00dfe"), "Lodz Strasse");
  EXPECT_EQ(SlugChars("\u0398\u03b5\u03c3\u03c3\u03b1\u03bb\u03bf\u03bd\u03af\u03ba\u03b7"),
            "thessaloniki");
  // Greek and Cyrillic letters are lower-cased before they are looked up, so capitals are lost
  // here, while the Latin letters above keep theirs.
  EXPECT_EQ(SlugChars("\u0416\u0438\u0442\u043e\u043c\u0438\u0440 \u0429\u0451"), "zhitomir shche");
  EXPECT_EQ(SlugChars("Nguy\u1ec5n Hu\u1ec7 \u0110\u00e0 N\u1eb5ng"), "Nguyen Hue Da Nang");
  EXPECT_EQ(SlugChars("\u6771\u4eac \u2022 \U0001F3E0 1"), "   1");
  EXPECT_EQ(DigitsOnly("a1b2-3"), "123");
  EXPECT_EQ(DigitsOnly("none"), "");
}

TEST(NullAndBlankTest, Cases) {
  EXPECT_EQ(NullToEmpty(DbValue::Null()), "");
  // A default DbValue is Empty, a state apart from Null; both give empty text.
  EXPECT_EQ(NullToEmpty(DbValue()), "");
  EXPECT_EQ(NullToEmpty(DbValue(int32_t{62704})), "62704");
  EXPECT_EQ(NullToEmpty(DbValue("IL")), "IL");
  EXPECT_TRUE(IsBlank(DbValue::Null()));
  EXPECT_TRUE(IsBlank(DbValue()));
  EXPECT_TRUE(IsBlank(DbValue("")));
  EXPECT_FALSE(IsBlank(DbValue(" ")));
  EXPECT_FALSE(IsBlank(DbValue(int32_t{0})));
  EXPECT_FALSE(IsBlank(DbValue(false)));
}

// An absent part takes its separator with it, whether it stands first, in the middle or last.
TEST(JoinPresentTest, SeparatorsOnlyBetweenPresentParts) {
  const struct {
    std::vector<std::string> parts;
    const char* line;
  } cases[] = {
      {{"a", "b", "c"}, "a, b, c"},
      {{"", "b", "c"}, "b, c"},
      {{"a", "", "c"}, "a, c"},
      {{"a", "b", ""}, "a, b"},
      {{"", "", "c"}, "c"},
      {{"", "", ""}, ""},
      {{}, ""},
      // Blanks alone count as missing; a present part keeps its own blanks.
      {{" ", "\t\r\n", " b "}, " b "},
      {{"a ", "  ", "c"}, "a , c"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(JoinPresent(c.parts, ", "), c.line);
  }
  EXPECT_FALSE(IsPresent(""));
  EXPECT_FALSE(IsPresent(" \t\r\n"));
  EXPECT_TRUE(IsPresent(" x "));
}

}  // namespace
}  // namespace fm

/*
 * Checks how a DbValue reads as text, number, Int32 and Bool, and which of those reads throw a
 * RunError. One table drives the text and the number read of the same value; the second test
 * compares error numbers, so that a Null and an unreadable text are told apart.
 */
#include "db/db_value.h"

#include <gtest/gtest.h>

#include "base/run_error.h"

namespace fm {
namespace {

TEST(DbValueTest, TextNumberAndBoolConversions) {
  // The number expected of 0.1f is the float itself, because widened to double it differs from
  // 0.1, while its text stays the short "0.1"; true counts as -1.
  struct Case {
    DbValue v;
    const char* text;
    double number;
  } cases[] = {
      {DbValue(), "", 0},
      {DbValue("12.5"), "12.5", 12.5},
      {DbValue(int16_t{-3}), "-3", -3},
      {DbValue(int32_t{98765}), "98765", 98765},
      {DbValue(uint8_t{200}), "200", 200},
      {DbValue(0.1f), "0.1", 0.1f},
      {DbValue(250000.5), "250000.5", 250000.5},
      {DbValue(DbCurrency::FromDouble(1234567.25)), "1234567.25", 1234567.25},
      {DbValue(DbDecimal{2.5}), "2.5", 2.5},
      {DbValue(true), "True", -1},
      {DbValue(false), "False", 0},
      {DbValue(MakeDate({2026, 12, 16})), "12/16/2026", MakeDate({2026, 12, 16}).serial},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.v.Text(), c.text);
    EXPECT_DOUBLE_EQ(c.v.Number(), c.number) << c.text;
  }
  EXPECT_EQ(DbValue(DbCurrency::FromDouble(250001.5)).Int32(), 250002);  // halves to even
  EXPECT_EQ(DbValue(DbCurrency::FromDouble(250000.5)).Int32(), 250000);
  EXPECT_TRUE(DbValue("true").Bool());
  EXPECT_FALSE(DbValue("0").Bool());
  EXPECT_TRUE(DbValue(uint8_t{1}).Bool());
}

TEST(DbValueTest, NullAndNonNumbersFailAsConversionErrors) {
  // Gives 0 when Number() returns normally, so a conversion that unexpectedly succeeds is reported
  // too.
  auto number_of = [](const DbValue& v) {
    try {
      v.Number();
    } catch (const RunError& e) {
      return e.number();
    }
    return 0;
  };
  EXPECT_EQ(number_of(DbValue::Null()), kErrInvalidNull);
  EXPECT_EQ(number_of(DbValue("12 apples")), kErrTypeMismatch);
  EXPECT_EQ(number_of(DbValue("")), kErrTypeMismatch);
  EXPECT_THROW(DbValue::Null().Text(), RunError);
  // 3e9 lies above 2147483647, the largest int32_t.
  EXPECT_THROW(DbValue(3e9).Int32(), RunError);
  double v = 0;
  EXPECT_TRUE(ReadsAsNumber(" -1.5e3 ", &v));
  EXPECT_DOUBLE_EQ(v, -1500);
  // The whole text must form one number: a second point, or an exponent without digits before it,
  // is refused.
  EXPECT_FALSE(ReadsAsNumber("1.5.", &v));
  EXPECT_FALSE(ReadsAsNumber("e5", &v));
}

}  // namespace
}  // namespace fm

/*
 * Checks the coercion rules through their results and through the database log lines they leave.
 * ParseNumber and FixParamValue are run over tables of cases, the other functions by single calls.
 * Tests that can cause a log line make a TestCatalog first and read the log back from it, so a
 * case can also prove that nothing was logged.
 */
#include "db/coercion.h"

#include <gtest/gtest.h>

#include "testing/test_catalog.h"

namespace fm {
namespace {

// The less obvious rows fix where reading stops: "2E5" gives 2 because only a negative exponent is
// applied, "1e-3" gives 1 because a small e ends the number, and "1.5\xBD" gives 1.5 because a
// fraction is not taken after a point. In "3E-99999999999" the exponent is held at 400, and the
// division gives 0.
TEST(ParseNumberTest, ReadsTheNumberInAValuesText) {
  struct Case {
    DbValue in;
    double out;
  } cases[] = {
      {DbValue("1,234.5"), 1234.5},
      {DbValue("$1,200"), 1200},
      {DbValue("2\xBD"), 2.5},
      {DbValue("-\xBE"), -0.75},
      {DbValue(".5"), 0.5},
      {DbValue("12-34"), 12},
      {DbValue("1.2.3"), 1.2},
      {DbValue("x-5"), -5},
      {DbValue("1.5E-3"), 0.0015},
      {DbValue("2E5"), 2},
      {DbValue("1e-3"), 1},
      {DbValue("Yes"), 1},
      {DbValue("N"), 0},
      {DbValue("abc"), 0},
      {DbValue(""), 0},
      {DbValue(), 0},
      {DbValue::Null(), 0},
      {DbValue(int32_t{42}), 42},
      {DbValue(int16_t{-7}), -7},
      {DbValue(2.25), 2.25},
      {DbValue(true), 1},
      {DbValue("62704-1234"), 62704},
      {DbValue("1\xBC"), 1.25},
      {DbValue("1.5\xBD"), 1.5},
      {DbValue("3E-99999999999"), 0},
      {DbValue("  -12 apples"), -12},
  };
  // The comparison allows a few units in the last place, as results such as 0.0015 come out of a
  // division. The text after it tells which row failed.
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(ParseNumber(c.in), c.out) << ValueText(c.in);
}

TEST(ParseDateValueTest, ReadsDatesAndIsoTexts) {
  EXPECT_EQ(ParseDateValue(DbValue("2014-04-02T21:45:15.123")),
            DbValue(MakeDate({2014, 4, 2, 21, 45, 15})));
  // A text with a blank instead of the T is read directly, and missing seconds count as 0.
  EXPECT_EQ(ParseDateValue(DbValue("2014-04-02 21:45")),
            DbValue(MakeDate({2014, 4, 2, 21, 45, 0})));
  EXPECT_EQ(ParseDateValue(DbValue(MakeDate({2020, 1, 2}))), DbValue(MakeDate({2020, 1, 2})));
  EXPECT_TRUE(ParseDateValue(DbValue("soon")).IsNull());
  // The text has all three marks of an ISO text but no date. Every round removes one T, so after
  // three rounds the recursion ends in Null.
  EXPECT_TRUE(ParseDateValue(DbValue("T-:T-:T")).IsNull());
  EXPECT_TRUE(ParseDateValue(DbValue::Null()).IsNull());
}

// One row of the table: what goes into FixParamValue, and the type, value and log line that must
// come out.
struct FixCase {
  const char* name;
  int32_t type;
  int16_t size;
  DbValue in;
  // Differs from the type passed in when the nullable flag is taken off or adTinyInt becomes
  // adUnsignedTinyInt.
  int32_t type_after;
  DbValue out;
  const char* log;  // the message of the one log line expected, or "" for none
};

// The parameter's coercion, and the database log line it leaves, per type code.
TEST(FixParamValueTest, CoercesByTypeCode) {
  // The expected log lines repeat this text, so a change here must be made in them too. Its "?"
  // stands after "=", which keeps the bracket row unescaped.
  const std::string kSql = "SELECT 1 FROM property WHERE XLid=?";
  // Rows worth a second look: "int text" expects the double 0.0, as ParseNumber returns a double.
  // "double empty" expects both a 0 and a log line, because Empty counts as nothing until it is
  // read as a number. In "varchar cut by characters" the five characters take 9 bytes in UTF-8,
  // and the four kept take 7; a cut at 4 bytes would leave only two characters.
  const FixCase cases[] = {
      {"int text", adInteger, 0, DbValue("abc"), adInteger, DbValue(0.0), ""},
      {"int numeric text stays", adInteger, 0, DbValue("12"), adInteger, DbValue("12"), ""},
      {"int too high", adInteger, 0, DbValue("3000000000"), adInteger, DbValue::Null(),
       "A value entered was too high for it's type[-2147483648-2147483647]. The selected value "
       "of 3000000000 has been replaced. Debug Info: SELECT 1 FROM property WHERE XLid=?"},
      {"tinyint too high", adTinyInt, 0, DbValue(int32_t{300}), adUnsignedTinyInt, DbValue::Null(),
       "A value entered was too high for it's type[0-255]. The selected value of 300 has been "
       "replaced. Debug Info: SELECT 1 FROM property WHERE XLid=?"},
      {"tinyint", adTinyInt, 0, DbValue(int32_t{200}), adUnsignedTinyInt, DbValue(int32_t{200}),
       ""},
      {"smallint too low", adSmallInt, 0, DbValue(int32_t{-40000}), adSmallInt, DbValue::Null(),
       "A value entered was too low for it's type[-32768-32767]. The selected value of -40000 has "
       "been replaced. Debug Info: SELECT 1 FROM property WHERE XLid=?"},
      {"boolean unchecked", adBoolean, 0, DbValue(int32_t{5}), adBoolean, DbValue(int32_t{5}), ""},
      {"int null", adInteger, 0, DbValue::Null(), adInteger, DbValue::Null(),
       "Nullable test-FixParamValue\tSELECT 1 FROM property WHERE XLid=?\t3\t0"},
      {"int null nullable", adInteger + ParamNullableFlag, 0, DbValue::Null(), adInteger,
       DbValue::Null(), ""},
      {"double empty", adDouble, 0, DbValue(), adDouble, DbValue(0.0),
       "Nullable test-FixParamValue\tSELECT 1 FROM property WHERE XLid=?\t5\t0"},
      {"double null", adDouble + ParamNullableFlag, 0, DbValue::Null(), adDouble, DbValue::Null(),
       ""},
      {"currency text", adCurrency, 0, DbValue("$1,250.50"), adCurrency, DbValue(1250.5), ""},
      {"varchar cut", adVarChar, 5, DbValue("abcdefg"), adVarChar, DbValue("abcde"), ""},
      {"varchar cut by characters", adVarChar, 4, DbValue("\u0141\u00f3d\u017a\u0142"), adVarChar,
       DbValue("\u0141\u00f3d\u017a"), ""},
      {"varchar of fitting characters", adVarWChar, 5, DbValue("Nguy\u1ec5"), adVarWChar,
       DbValue("Nguy\u1ec5"), ""},
      {"varchar empty", adVarChar, 10, DbValue(""), adVarChar, DbValue(""), ""},
      {"varchar empty nullable", adVarChar + ParamNullableFlag, 10, DbValue(""), adVarChar,
       DbValue::Null(), ""},
      {"varchar null", adVarChar, 10, DbValue::Null(), adVarChar, DbValue::Null(),
       "Nullable test-FixParamValue\tSELECT 1 FROM property WHERE XLid=?\t200\t10"},
      {"varchar bracket not after like", adVarChar, 10, DbValue("50[%]"), adVarChar,
       DbValue("50[%]"), ""},
      {"date iso", adDate, 0, DbValue("2014-04-02T21:45:15.123"), adDate,
       DbValue(MakeDate({2014, 4, 2, 21, 45, 15})), ""},
      {"date text", adDBTimeStamp, 0, DbValue("2014-04-02"), adDBTimeStamp,
       DbValue(MakeDate({2014, 4, 2})), ""},
      {"date unreadable", adDate, 0, DbValue("soon"), adDate, DbValue::Null(), ""},
      {"long text unchanged", adLongVarChar, 0, DbValue("x[y"), adLongVarChar, DbValue("x[y"), ""},
      {"undefined type", adGUID, 0, DbValue("abc"), adGUID, DbValue("abc"),
       "Datatype 72 not defined in FixParamValue()"},
  };
  TestCatalog catalog;
  for (const FixCase& c : cases) {
    // The catalog is shared by all rows, so without this the line count below would include lines
    // from earlier rows.
    catalog.ClearLog();
    Command cmd;
    cmd.CommandText = kSql;
    // FixParamValue changes both type and value in place, so each row works on copies.
    int32_t type = c.type;
    DbValue value = c.in;
    FixParamValue(cmd, type, c.size, value);
    EXPECT_EQ(type, c.type_after) << c.name;
    EXPECT_EQ(value, c.out) << c.name << ": " << ValueText(value);
    auto lines = catalog.LogLines();
    if (std::string(c.log).empty()) {
      EXPECT_TRUE(lines.empty()) << c.name << ": " << catalog.LogText();
    } else {
      // The assertion leaves the test at once, so lines[0] is not read from an empty list; the
      // rows after it are then not run.
      ASSERT_EQ(lines.size(), 1u) << c.name;
      EXPECT_EQ(LogMessage(lines[0]), c.log) << c.name;
    }
  }
}

// Walks one command through 0, 1 and 2 appended parameters, as the count alone decides which "?"
// is looked at.
TEST(FixParamValueTest, EscapesBracketsOnlyForTheParameterAfterLike) {
  TestCatalog catalog;
  Command cmd;
  cmd.CommandText = "SELECT 1 FROM t WHERE a = ? AND name LIKE ?";
  // The lambda takes its value by copy and returns the coerced copy. A size of 20 is more than any
  // text here needs, so no cut interferes.
  auto fix = [&](DbValue v) {
    int32_t type = adVarChar;
    FixParamValue(cmd, type, 20, v);
    return v;
  };
  EXPECT_EQ(fix(DbValue("50[%]")), DbValue("50[%]"));  // first "?" stands after "="
  cmd.Parameters.Append(cmd.CreateParameter("@0", adVarChar, adParamInput, 20, DbValue("x")));
  EXPECT_EQ(fix(DbValue("50[%]")), DbValue("50[[]%]"));  // second "?" stands after LIKE
  // One parameter is still appended, so the second "?" is meant again. The five characters before
  // it are " like", which match without a blank after the word and in small letters.
  cmd.CommandText = "SELECT 1 FROM t WHERE a = ? AND name like?";
  EXPECT_EQ(fix(DbValue("[a[b")), DbValue("[[]a[[]b"));
  cmd.Parameters.Append(cmd.CreateParameter("@1", adVarChar, adParamInput, 20, DbValue("x")));
  EXPECT_EQ(fix(DbValue("[a")), DbValue("[a"));  // no third "?"
}

TEST(CheckRangeTest, BoundsAndNothing) {
  TestCatalog catalog;
  EXPECT_TRUE(CheckRange(DbValue::Null(), 0, 10, "").IsNull());
  EXPECT_TRUE(CheckRange(DbValue(), 0, 10, "").IsNull());
  // The upper bound itself is accepted.
  EXPECT_EQ(CheckRange(DbValue(int32_t{10}), 0, 10, ""), DbValue(int32_t{10}));
  // The number 7 is only used for the check; the text comes back whole.
  EXPECT_EQ(CheckRange(DbValue("7 apples"), 0, 10, ""), DbValue("7 apples"));
  EXPECT_TRUE(CheckRange(DbValue(11.0), 0, 10, "").IsNull());
  auto lines = catalog.LogLines();
  // Only the 11 may log: Null, Empty and the two accepted values must leave no line.
  ASSERT_EQ(lines.size(), 1u);
  // Without SQL text there is no "Debug Info" part.
  EXPECT_EQ(LogMessage(lines[0]),
            "A value entered was too high for it's type[0-10]. The selected value of 11 has been "
            "replaced.");
}

TEST(ValueTextTest, TextFormsForLogLines) {
  EXPECT_EQ(ValueText(DbValue()), "");
  EXPECT_EQ(ValueText(DbValue::Null()), "");
  EXPECT_EQ(ValueText(DbValue(int32_t{123})), "123");
  EXPECT_EQ(ValueText(DbValue(int16_t{0})), "0");
  EXPECT_EQ(ValueText(DbValue(2.5)), "2.5");
  // The sum is slightly more than 0.3 as a double, and the text form must not show that.
  EXPECT_EQ(ValueText(DbValue(0.1 + 0.2)), "0.3");
  // A currency value counts ten-thousandths: 12345670000 / 10000 is 1234567.
  EXPECT_EQ(ValueText(DbValue(DbCurrency{12345670000})), "1234567");
  EXPECT_EQ(ValueText(DbValue(true)), "True");
  EXPECT_EQ(ValueText(DbValue(MakeDate({2026, 12, 16, 9, 5, 3}))), "12/16/2026 9:05:03 AM");
  EXPECT_TRUE(IsNothing(DbValue()));
  // An empty text is a value, which is why FixParamValue logs no line for it and keeps it for a
  // parameter that is not nullable.
  EXPECT_FALSE(IsNothing(DbValue("")));
}

}  // namespace
}  // namespace fm

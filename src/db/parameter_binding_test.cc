/*
 * Tests parameter binding at two levels. The first test calls Prepare alone and compares the
 * types, sizes and lengths it leaves in a Bound, then the stored values. The second sends
 * parameters through a real statement on a small test catalog, where finding a row or not shows
 * what value the driver received.
 */
#include "db/parameter_binding.h"

#include <gtest/gtest.h>

#include "db/connection.h"
#include "testing/test_catalog.h"

namespace fm {
namespace {

// A size of 0 means that none is declared, so Prepare sizes a text by its own length.
Parameter Param(int32_t type, DbValue value, int32_t size = 0) {
  Parameter p;
  p.Type = type;
  p.Size = size;
  p.Value = std::move(value);
  return p;
}

// What a parameter is bound as, without a driver: the C type follows the value, the SQL type the
// type code, with the conversions ADO makes for booleans and decimals.
TEST(ParameterBindingTest, PreparesTheTypesAndSizesTheDriverIsGiven) {
  // Built ahead of the table because Param sets no precision or scale; with these the case expects
  // 10 and 2 instead of the fallback 19 and 6.
  Parameter numeric = Param(adNumeric, DbValue("1.5"));
  numeric.Precision = 10;
  numeric.NumericScale = 2;
  // `indicator` is the byte length for a text, SQL_NULL_DATA for a NULL and 0 for the rest. It
  // also shows which way a boolean parameter went: "False" was converted and has 0, while "maybe"
  // stayed a text and has 5.
  struct Case {
    const char* what;
    Parameter p;
    bool sqlite;
    SQLSMALLINT c_type, sql_type;
    SQLULEN column_size;
    SQLSMALLINT digits;
    SQLLEN indicator;
  } const cases[] = {
      {"text in its declared size", Param(adVarChar, DbValue("abc"), 20), false, SQL_C_CHAR,
       SQL_VARCHAR, 20, 0, 3},
      {"text longer than its size", Param(adChar, DbValue("abcd"), 2), false, SQL_C_CHAR, SQL_CHAR,
       4, 0, 4},
      {"empty text of no size", Param(adVarChar, DbValue("")), false, SQL_C_CHAR, SQL_VARCHAR, 1, 0,
       0},
      {"text to SQLite, UTF-8 as it is", Param(adVarChar, DbValue("\u0141")), true, SQL_C_CHAR,
       SQL_VARCHAR, 2, 0, 2},
      {"integer", Param(adInteger, DbValue(int32_t{7})), false, SQL_C_SBIGINT, SQL_INTEGER, 0, 0,
       0},
      {"no type code: the value's", Param(adEmpty, DbValue(int16_t{7})), false, SQL_C_SBIGINT,
       SQL_INTEGER, 0, 0, 0},
      {"a number as a boolean", Param(adBoolean, DbValue(int32_t{5})), false, SQL_C_BIT, SQL_BIT, 0,
       0, 0},
      {"a text as a boolean", Param(adBoolean, DbValue("False")), false, SQL_C_BIT, SQL_BIT, 0, 0,
       0},
      {"no boolean: left to the driver", Param(adBoolean, DbValue("maybe")), false, SQL_C_CHAR,
       SQL_BIT, 0, 0, 5},
      {"an integer to a decimal", Param(adDecimal, DbValue(int32_t{5})), false, SQL_C_SBIGINT,
       SQL_DOUBLE, 0, 0, 0},
      {"a text to a numeric", numeric, false, SQL_C_CHAR, SQL_NUMERIC, 10, 2, 3},
      {"a text to currency", Param(adCurrency, DbValue("1.5")), false, SQL_C_CHAR, SQL_DECIMAL, 19,
       4, 3},
      {"NULL to a decimal", Param(adDecimal, DbValue::Null()), false, SQL_C_CHAR, SQL_DECIMAL, 19,
       6, SQL_NULL_DATA},
      {"a date", Param(adDate, DbValue(MakeDate({2014, 4, 2, 21, 45, 15}))), false,
       SQL_C_TYPE_TIMESTAMP, SQL_TYPE_TIMESTAMP, 19, 0, 0},
      {"a double", Param(adDouble, DbValue(2.5)), false, SQL_C_DOUBLE, SQL_DOUBLE, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Prepare sets only the fields a value needs and relies on the defaults for the others, such
    // as column_size 0 for an integer, so each case starts from a new Bound.
    Bound b;
    Prepare(c.p, c.sqlite, &b);
    EXPECT_EQ(b.c_type, c.c_type);
    EXPECT_EQ(b.sql_type, c.sql_type);
    EXPECT_EQ(b.column_size, c.column_size);
    EXPECT_EQ(b.digits, c.digits);
    EXPECT_EQ(b.indicator, c.indicator);
    // Holds for the NULL case as well, which still gets an address.
    EXPECT_NE(b.data, nullptr);
  }
  // The values themselves, where the table cannot show them.
  Bound b;
  Prepare(Param(adVarChar, DbValue("Nguy\u1ec5n")), true, &b);
  EXPECT_EQ(b.text, "Nguy\u1ec5n");
  // The pointer must lead to the Bound's own copy: the Parameter is a temporary that is gone when
  // Prepare returns.
  EXPECT_EQ(b.data, b.text.data());
  Prepare(Param(adBoolean, DbValue(int32_t{5})), false, &b);
  // Any number but zero is true, and it is stored as 1 because the 5 itself would not fit a bit.
  EXPECT_EQ(b.bit, 1);
  Bound f;
  Prepare(Param(adBoolean, DbValue("False")), false, &f);
  // The text is read for its meaning; not being empty does not make it true.
  EXPECT_EQ(f.bit, 0);
  Bound d;
  // The time of day is given too, so that a part dropped or swapped on the way into the stamp
  // shows.
  Prepare(Param(adDate, DbValue(MakeDate({2014, 4, 2, 21, 45, 15}))), false, &d);
  EXPECT_EQ(d.stamp.year, 2014);
  EXPECT_EQ(d.stamp.month, 4);
  EXPECT_EQ(d.stamp.day, 2);
  EXPECT_EQ(d.stamp.hour, 21);
  EXPECT_EQ(d.stamp.minute, 45);
  EXPECT_EQ(d.stamp.second, 15);
}

// Each query selects a constant, so the recordset has a row exactly when the bound value satisfies
// the condition on the single row inserted here.
TEST(ParameterBindingTest, ParametersOfEveryKindBind) {
  TestCatalog catalog(
      "CREATE TABLE t (i INT, d FLOAT, b BIT, s VARCHAR(10) COLLATE NOCASE, dt DATETIME);"
      "INSERT INTO t VALUES (5, 2.5, 1, 'x', '2014-04-02 21:45:15');");
  ConnectionHandle conn = OpenTestConnection(catalog.session());
  auto param = [](int32_t type, DbValue v) {
    Parameter p;
    p.Type = type;
    p.Value = std::move(v);
    return p;
  };
  // The integer column is matched by an integer, by the text "5" and by the double 5.0, since the
  // declared type and the driver settle the conversion. "X" finds 'x' only because the column is
  // declared NOCASE. A NULL satisfies "? IS NULL" but not "i=?", as a comparison with NULL is
  // never true in SQL. For the bit column, 5 has to arrive as 1 to match.
  struct Case {
    const char* sql;
    Parameter p;
    bool found;
  } cases[] = {
      {"SELECT 1 FROM t WHERE i=?", param(adInteger, DbValue(int32_t{5})), true},
      {"SELECT 1 FROM t WHERE i=?", param(adSmallInt, DbValue(int16_t{5})), true},
      {"SELECT 1 FROM t WHERE i=?", param(adInteger, DbValue("5")), true},  // a numeric text
      {"SELECT 1 FROM t WHERE i=?", param(adInteger, DbValue(5.0)), true},
      {"SELECT 1 FROM t WHERE i=?", param(adInteger, DbValue(int32_t{6})), false},
      {"SELECT 1 FROM t WHERE d=?", param(adDouble, DbValue(2.5)), true},
      {"SELECT 1 FROM t WHERE b=?", param(adBoolean, DbValue(true)), true},
      {"SELECT 1 FROM t WHERE b=?", param(adBoolean, DbValue(int32_t{5})), true},
      {"SELECT 1 FROM t WHERE b=?", param(adBoolean, DbValue("False")), false},
      {"SELECT 1 FROM t WHERE s=?", param(adVarChar, DbValue("X")), true},
      {"SELECT 1 FROM t WHERE ? IS NULL", param(adInteger, DbValue::Null()), true},
      {"SELECT 1 FROM t WHERE i=?", param(adInteger, DbValue::Null()), false},
  };
  // A new statement runs for each case on the same connection, so one case's binding does not
  // carry over to the next.
  for (const Case& c : cases) {
    auto rs = SelectForTest(*conn, c.sql, {c.p});
    EXPECT_EQ(!rs->Eof(), c.found) << c.sql << " " << c.p.Value.Text();
  }
  auto rs = SelectForTest(*conn, "SELECT dt FROM t");
  // The reading direction: the stored date text comes back as a date value, equal down to the
  // second.
  EXPECT_EQ(rs->Fields().Item(0).Value, DbValue(MakeDate({2014, 4, 2, 21, 45, 15})));
}

}  // namespace
}  // namespace fm

/*
 * Reads one known property row through a real test catalog and checks the value type each column
 * arrives with, along with lookup by name and by position.
 */
#include "db/column_reading.h"

#include <gtest/gtest.h>

#include "base/run_error.h"
#include "db/connection.h"
#include "testing/test_catalog.h"

namespace fm {
namespace {

// Fills the single `?` placeholder of the query below.
Parameter IntParam(int32_t v) {
  Parameter p;
  p.Type = adInteger;
  p.Value = DbValue(v);
  return p;
}

TEST(ColumnReadingTest, ColumnsReadAsTheirCatalogTypes) {
  TestCatalog catalog;
  ConnectionHandle conn = OpenTestConnection(catalog.session());
  auto rs = SelectForTest(*conn, "SELECT * FROM property WHERE XLid=?", {IntParam(98765)});
  ASSERT_FALSE(rs->Eof());
  const FieldList& f = rs->Fields();
  EXPECT_EQ(f.Item("XLid").Value, DbValue(int32_t{98765}));
  EXPECT_EQ(f.Item("prop_id").Value, DbValue("A123"));
  EXPECT_EQ(f.Item("sale_price").Value, DbValue(DbCurrency{12345670000}));
  EXPECT_EQ(f.Item("for_rent").Value, DbValue(false));
  EXPECT_EQ(f.Item("bedrooms").Value, DbValue(int32_t{3}));
  // Compared as text, so the test does not fix which numeric type this column gets.
  EXPECT_EQ(f.Item("baths_total").Value.Text(), "2");
  EXPECT_EQ(f.Item("zip_code").Value, DbValue("62704"));
  EXPECT_TRUE(f.Item("unit_number").Value.IsNull());
  EXPECT_TRUE(f.Item("SHOWCASE_BANNER").Value.IsNull());  // names match in any letter case
  EXPECT_EQ(f.Item(0).Name, "XLid");
  EXPECT_THROW(f.Item("no_such_column"), RunError);
  // Positions start at 0, so Count() is the first one out of range.
  EXPECT_THROW(f.Item(f.Count()), RunError);
}

}  // namespace
}  // namespace fm

#include "db/provider.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "base/run_error.h"
#include "db/connection.h"
#include "db/test_catalog.h"
#include "driver/settings.h"

namespace fm {
namespace {

ConnectionHandle Open(const std::string& catalog = "KOVA") {
  ConnectionHandle conn = std::make_unique<Connection>();
  conn->Open(ConnectionString(catalog, "", "", ""));
  return conn;
}

std::unique_ptr<Recordset> Select(Connection& conn, const std::string& sql,
                                  std::vector<Parameter> params = {}) {
  Command cmd;
  cmd.CommandText = sql;
  cmd.ActiveConnection = &conn;
  for (auto& p : params) cmd.Parameters.Append(p);
  return cmd.Execute();
}

Parameter IntParam(int32_t v) {
  Parameter p;
  p.Type = adInteger;
  p.Value = DbValue(v);
  return p;
}

TEST(ProviderTest, ColumnsReadAsTheirCatalogTypes) {
  TestCatalog catalog;
  ConnectionHandle conn = Open();
  auto rs = Select(*conn, "SELECT * FROM property WHERE XLid=?", {IntParam(98765)});
  ASSERT_FALSE(rs->Eof());
  const FieldList& f = rs->Fields();
  EXPECT_EQ(f.Item("XLid").Value, DbValue(int32_t{98765}));
  EXPECT_EQ(f.Item("prop_id").Value, DbValue("A123"));
  EXPECT_EQ(f.Item("sale_price").Value, DbValue(DbCurrency{12345670000}));
  EXPECT_EQ(f.Item("for_rent").Value, DbValue(false));
  EXPECT_EQ(f.Item("bedrooms").Value, DbValue(int32_t{3}));
  EXPECT_EQ(f.Item("baths_total").Value.Text(), "2");
  EXPECT_EQ(f.Item("zip_code").Value, DbValue("62704"));
  EXPECT_TRUE(f.Item("unit_number").Value.IsNull());
  EXPECT_TRUE(f.Item("SHOWCASE_BANNER").Value.IsNull());  // names match in any letter case
  EXPECT_EQ(f.Item(0).Name, "XLid");
  for (int i = 0; i < f.Count(); ++i) printf("%s kind %d text %s\n", f.Item(i).Name.c_str(), (int)f.Item(i).Value.kind(), f.Item(i).Value.IsNull() ? "NULL" : f.Item(i).Value.Text().c_str());
}

}  // namespace
}  // namespace fm

#include "db/provider.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "base/run_error.h"
#include "db/connection.h"
#include "testing/test_catalog.h"

namespace fm {
namespace {

TEST(ProviderTest, TextsCrossAsWindows1252BothWays) {
  TestCatalog catalog;
  ConnectionHandle conn = OpenTestConnection();
  auto rs = SelectForTest(*conn, "SELECT contact_name FROM property WHERE XLid=1001");
  EXPECT_EQ(rs->Fields().Item(0).Value, DbValue("Ren\xE9"
                                                "e Dupr\xE9"));
  Parameter name;
  name.Type = adVarChar;
  name.Size = 20;
  name.Value = DbValue(
      "Ren\xE9"
      "e Dupr\xE9");  // matched as UTF-8 text by the catalog
  rs = SelectForTest(*conn, "SELECT XLid FROM property WHERE contact_name=?", {name});
  ASSERT_FALSE(rs->Eof());
  EXPECT_EQ(rs->Fields().Item(0).Value, DbValue(int32_t{1001}));
}

TEST(ProviderTest, FailuresCarryTheDriversNumberAndText) {
  TestCatalog catalog;
  ConnectionHandle conn = OpenTestConnection();
  try {
    SelectForTest(*conn, "SELECT no_such_col FROM property");
    FAIL();
  } catch (const RunError& e) {
    EXPECT_EQ(e.number(), 1);
    EXPECT_NE(e.description().find("no such column: no_such_col"), std::string::npos)
        << e.description();
  }
  // The connection stays usable after a failed statement.
  EXPECT_FALSE(SelectForTest(*conn, "SELECT XLid FROM property")->Eof());
  // A command without a connection, or with a closed one.
  Command cmd;
  cmd.CommandText = "SELECT 1";
  try {
    cmd.Execute();
    FAIL();
  } catch (const RunError& e) {
    EXPECT_EQ(e.number(), adErrInvalidConnection);
  }
  conn->Close();
  cmd.ActiveConnection = conn.get();
  EXPECT_THROW(cmd.Execute(), RunError);
  EXPECT_THROW(conn->Close(), RunError);
}

TEST(ProviderTest, MissingCatalogFileFailsTheOpenAndIsNotCreated) {
  TestCatalog catalog;
  Connection conn;
  try {
    conn.Open(ConnectionString("ELSEWHERE", "", "", ""));
    FAIL();
  } catch (const RunError& e) {
    EXPECT_EQ(e.number(), 14);  // SQLite's "unable to open"
  }
  EXPECT_EQ(conn.State(), adStateClosed);
  EXPECT_NE(access((catalog.folder() + "ELSEWHERE.db").c_str(), F_OK), 0);
}

}  // namespace
}  // namespace fm

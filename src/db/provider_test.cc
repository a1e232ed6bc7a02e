#include "db/provider.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "base/run_error.h"
#include "db/connection.h"
#include "testing/test_catalog.h"

namespace fm {
namespace {

// Texts cross as the UTF-8 the catalog stores, both ways, whatever their alphabet; comparisons
// without regard to case (NOCASE columns) fold ASCII letters only, as SQLite does.
TEST(ProviderTest, TextsCrossAsUtf8BothWays) {
  TestCatalog catalog(
      "INSERT INTO user_info VALUES ('\u0142ukasz', '\u0141ukasz', 'Wr\u00f3bel', NULL, NULL);"
      "INSERT INTO user_info VALUES ('el\u00e9ni', '\u0395\u03bb\u03ad\u03bd\u03b7', "
      "'Nguy\u1ec5n', NULL, NULL);");
  ConnectionHandle conn = OpenTestConnection();
  auto rs = SelectForTest(*conn, "SELECT contact_name FROM property WHERE XLid=1001");
  EXPECT_EQ(rs->Fields().Item(0).Value, DbValue("Ren\u00e9e Dupr\u00e9"));
  struct Case {
    const char* username;
    const char* first;
    const char* last;
  } cases[] = {
      {"\u0142ukasz", "\u0141ukasz", "Wr\u00f3bel"},
      {"EL\u00e9NI", "\u0395\u03bb\u03ad\u03bd\u03b7", "Nguy\u1ec5n"},  // ASCII letters fold
  };
  for (const Case& c : cases) {
    Parameter name;
    name.Type = adVarChar;
    name.Value = DbValue(c.username);
    rs = SelectForTest(*conn, "SELECT first_name, last_name FROM user_info WHERE username=?",
                       {name});
    ASSERT_FALSE(rs->Eof()) << c.username;
    EXPECT_EQ(rs->Fields().Item(0).Value, DbValue(c.first));
    EXPECT_EQ(rs->Fields().Item(1).Value, DbValue(c.last));
  }
  // Non-ASCII letters are not folded by NOCASE: "ŁUKASZ" is not "łukasz".
  Parameter upper;
  upper.Type = adVarChar;
  upper.Value = DbValue("\u0141UKASZ");
  EXPECT_TRUE(
      SelectForTest(*conn, "SELECT 1 FROM user_info WHERE username=?", {upper})->Eof());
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

#include "db/provider.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "base/run_error.h"
#include "db/connection.h"
#include "db/odbc_env.h"
#include "db/query.h"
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
  ConnectionHandle conn = OpenTestConnection(catalog.session());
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
  EXPECT_TRUE(SelectForTest(*conn, "SELECT 1 FROM user_info WHERE username=?", {upper})->Eof());
}

TEST(ProviderTest, FailuresCarryTheDriversNumberAndText) {
  TestCatalog catalog;
  ConnectionHandle conn = OpenTestConnection(catalog.session());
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
  Connection conn(catalog.session());
  try {
    conn.Open(ConnectionString("ELSEWHERE", "", "", ""));
    FAIL();
  } catch (const RunError& e) {
    EXPECT_EQ(e.number(), 14);  // SQLite's "unable to open"
  }
  EXPECT_EQ(conn.State(), adStateClosed);
  EXPECT_NE(access((catalog.folder() + "ELSEWHERE.db").c_str(), F_OK), 0);
}

// A server drops a connection that sat idle in the pool, and the driver says so only when the next
// call fails. No SQL Server runs here: a stand-in fails statements as FreeTDS does then, with a
// communication-link SQLSTATE, on real SQLite connections.
TEST(ProviderTest, LinkFailureOfAPooledConnectionsFirstStatementIsRetriedOnceOnAFreshOne) {
  TestCatalog catalog;
  const struct Case {
    const char* state;
    bool pooled;   // the lookup's connection comes from the pool
    bool every;    // every statement fails, not only the first of a pooled connection
    bool found;    // the lookup gets its row
    int runs;      // statements run
    int connects;  // new driver connections made by the lookup
  } cases[] = {
      {"08S01", true, false, true, 2, 1},  // the dropped connection is replaced
      {"08S02", true, false, true, 2, 1},
      {"08003", true, false, true, 2, 1},
      {"08007", true, false, true, 2, 1},
      {"08S01", true, true, false, 2, 1},   // once only: a server that is down stays down
      {"08S01", false, true, false, 1, 1},  // a fresh connection's failure is the server's answer
      {"42000", true, false, false, 1, 0},  // not a lost link: the statement itself failed
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.state) + (c.pooled ? " pooled" : " fresh") +
                 (c.every ? " every" : ""));
    DropPooledConnections();
    if (c.pooled) {
      ConnectionHandle warm;
      OpenMainDatabase(catalog.session(), warm, "KOVA", adModeRead);
      CloseConnection(warm);
    }
    int runs = 0;
    SetStatementHookForTest([&](bool firstOfPooled) {
      ++runs;
      if (!firstOfPooled && !c.every) return;
      SetLastOdbcState(c.state);
      throw RunError(20006, "[FreeTDS][SQL Server]Write to the server failed");
    });
    const int64_t connects = DriverConnectsForTest();
    ConnectionHandle conn;
    OpenMainDatabase(catalog.session(), conn, "KOVA", adModeRead);
    ASSERT_TRUE(conn);
    bool found = false;
    try {
      found = QueryFirstRow(conn, "SELECT city FROM property WHERE XLid=?",
                            {{adInteger, 0, DbValue(98765)}})
                  .found();
    } catch (const RunError& e) {
      EXPECT_EQ(e.number(), 20006);
    }
    SetStatementHookForTest(nullptr);
    CloseConnection(conn);
    EXPECT_EQ(found, c.found);
    EXPECT_EQ(runs, c.runs);
    EXPECT_EQ(DriverConnectsForTest() - connects, c.connects);
    if (!c.found) continue;
    // The connection that took the dropped one's place went back to the pool, and serves.
    const int64_t before = DriverConnectsForTest();
    OpenMainDatabase(catalog.session(), conn, "KOVA", adModeRead);
    EXPECT_TRUE(QueryFirstRow(conn, "SELECT city FROM property WHERE XLid=?",
                              {{adInteger, 0, DbValue(98765)}})
                    .found());
    CloseConnection(conn);
    EXPECT_EQ(DriverConnectsForTest(), before);
  }
}

}  // namespace
}  // namespace fm

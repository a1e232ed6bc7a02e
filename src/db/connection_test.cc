#include "db/connection.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "base/files.h"
#include "base/run_error.h"
#include "db/db_log.h"
#include "db/test_catalog.h"
#include "driver/settings.h"

namespace fm {
namespace {

TEST(ConnectionStringTest, ComposedInOrderWithOptionalLogin) {
  struct Case {
    const char *server, *user, *password, *expected;
  } cases[] = {
      {"", "", "", "Provider=SQLOLEDB;Server=.\\sqlexpress;Database=KOVA;"},
      {"db1", "web", "", "Provider=SQLOLEDB;Server=db1;Database=KOVA;Uid=web;"},
      {"db1", "", "s3cret", "Provider=SQLOLEDB;Server=db1;Database=KOVA;Pwd=s3cret;"},
      {"db1,1433", "web", "s3cret",
       "Provider=SQLOLEDB;Server=db1,1433;Database=KOVA;Uid=web;Pwd=s3cret;"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ConnectionString("KOVA", c.server, c.user, c.password), c.expected);
}

TEST(OpenDatabaseTest, OpensTheEmbeddedCatalogWithItsSettings) {
  TestCatalog catalog;
  ConnectionHandle conn;
  OpenMainDatabase(conn, "KOVA", adModeRead);
  ASSERT_TRUE(conn);
  EXPECT_EQ(conn->State(), adStateOpen);
  EXPECT_EQ(conn->CommandTimeout(), 60);
  EXPECT_EQ(conn->IsolationLevel(), adXactReadUncommitted);
  EXPECT_EQ(conn->Mode(), adModeRead);
  CloseConnection(conn);
  EXPECT_FALSE(conn);

  // A mode other than read leaves the isolation level alone.
  OpenMainDatabase(conn, "KOVA", 3);
  ASSERT_TRUE(conn);
  EXPECT_NE(conn->IsolationLevel(), adXactReadUncommitted);
  CloseConnection(conn);
  EXPECT_EQ(catalog.LogText(), "");
}

TEST(OpenDatabaseTest, MissingCatalogFileIsRetriedThenLoggedOnce) {
  TestCatalog catalog;
  SetDbRetryForTest(5, 0);
  const int64_t before = DbOpenAttemptsForTest();
  ConnectionHandle conn;
  OpenMainDatabase(conn, "NOSUCH", adModeRead);
  EXPECT_FALSE(conn);
  EXPECT_EQ(DbOpenAttemptsForTest() - before, 5);
  EXPECT_FALSE(IsAnyFile(catalog.folder() + "NOSUCH.db"));  // never created empty
  auto lines = catalog.LogLines();
  ASSERT_EQ(lines.size(), 1u);
  const std::string msg = LogMessage(lines[0]);
  EXPECT_EQ(msg.rfind("DATABASE failed to OPEN [NOSUCH] (", 0), 0u) << msg;
  EXPECT_EQ(msg.back(), ')');
}

TEST(OpenDatabaseTest, OpensAtTheThirdAttemptWithoutALogLine) {
  // The catalog file comes back just before the third attempt.
  TestCatalog catalog;
  const std::string real = catalog.folder() + "KOVA.db";
  const std::string away = catalog.folder() + "away.db";
  ASSERT_EQ(rename(real.c_str(), away.c_str()), 0);
  SetDbRetryForTest(100, 0);
  std::vector<int> attempts;
  SetDbAttemptHookForTest([&](int attempt) {
    attempts.push_back(attempt);
    if (attempt == 3) rename(away.c_str(), real.c_str());
  });
  ConnectionHandle conn;
  OpenMainDatabase(conn, "KOVA", adModeRead);
  SetDbAttemptHookForTest(nullptr);
  ASSERT_TRUE(conn);
  EXPECT_EQ(attempts, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(catalog.LogText(), "");
}

// A TCP port on 127.0.0.1 with nothing listening: bound, then closed again.
int ClosedPort() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
  socklen_t len = sizeof(addr);
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  close(fd);
  return ntohs(addr.sin_port);
}

TEST(OpenDatabaseTest, SqlServerThatNeverAnswersGivesAHundredAttemptsAndOneLine) {
  TestCatalog catalog;
  Settings& s = Config();
  s.DbProvider = "sqlserver";
  s.DbServer = "127.0.0.1," + std::to_string(ClosedPort());
  s.DbUser = "flyer";
  s.DbPassword = "Pw-7hE5ecret";
  SetDbRetryForTest(100, 1);
  const int64_t before = DbOpenAttemptsForTest();
  ConnectionHandle conn;
  OpenMainDatabase(conn, "KOVA", adModeRead);
  EXPECT_FALSE(conn);
  EXPECT_EQ(DbOpenAttemptsForTest() - before, 100);
  auto lines = catalog.LogLines();
  ASSERT_EQ(lines.size(), 1u);
  const std::string msg = LogMessage(lines[0]);
  EXPECT_EQ(msg.rfind("DATABASE failed to OPEN [KOVA] (", 0), 0u) << msg;
  // The driver's own number and text, never the password.
  EXPECT_NE(msg.find(":"), std::string::npos);
  EXPECT_EQ(catalog.LogText().find("Pw-7hE5ecret"), std::string::npos);
  std::string err_log;
  ReadWholeFile(s.AppPath + s.ProgramName + ".err.log", &err_log);
  EXPECT_EQ(err_log.find("Pw-7hE5ecret"), std::string::npos);
}

TEST(CloseTest, EmptyHandlesAreLeftAlone) {
  ConnectionHandle conn;
  RecordsetHandle rs;
  CommandHandle cmd;
  CloseConnection(conn);
  CloseRecordset(rs);
  ReleaseCommand(cmd);
  EXPECT_TRUE(UpdateRecordset(rs));
}

TEST(CloseTest, RecordsetWithPendingEditIsLoggedSavedAndReleased) {
  TestCatalog catalog;
  SetDbRetryForTest(4, 0);
  ConnectionHandle conn;
  OpenMainDatabase(conn, "KOVA", adModeRead);
  ASSERT_TRUE(conn);
  RecordsetHandle rs = conn->Execute("SELECT city FROM property WHERE XLid=98765");
  EXPECT_TRUE(UpdateRecordset(rs));  // nothing pending: no Update, no line
  rs->SetFieldValue(0, DbValue("Shelbyville"));
  CloseRecordset(rs);
  EXPECT_FALSE(rs);
  auto lines = catalog.LogLines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(LogMessage(lines[0]),
            "RECORDSET failed to CLOSE (3219:Operation is not allowed in this context.)");
  // The recordsets are read-only: saving the edit fails at every attempt.
  EXPECT_EQ(LogMessage(lines[1]).rfind("RECORDSET failed to UPDATE (3251:Current Recordset", 0), 0u)
      << lines[1];
  CloseConnection(conn);
}

TEST(NewCommandTest, PreparedTextCommandWithLongTimeout) {
  CommandHandle cmd;
  NewCommand(cmd);
  ASSERT_TRUE(cmd);
  EXPECT_EQ(cmd->CommandType, adCmdText);
  EXPECT_TRUE(cmd->Prepared);
  EXPECT_EQ(cmd->CommandTimeout, 180);
  cmd->Parameters.Append(cmd->CreateParameter("@0", adInteger, adParamInput, 0, DbValue(1)));
  cmd->Parameters.Append(cmd->CreateParameter("@1", adInteger, adParamInput, 0, DbValue(2)));
  ClearCmdParameters(*cmd);
  EXPECT_EQ(cmd->Parameters.Count(), 0);
  ReleaseCommand(cmd);
  EXPECT_FALSE(cmd);
}

}  // namespace
}  // namespace fm

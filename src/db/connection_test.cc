#include "db/connection.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "base/files.h"
#include "base/run_error.h"
#include "config/settings.h"
#include "db/catalog_clock.h"
#include "db/db_log.h"
#include "db/query.h"
#include "testing/test_catalog.h"

namespace fm {
namespace {

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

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
  OpenMainDatabase(catalog.session(), conn, "KOVA", adModeRead);
  ASSERT_TRUE(conn);
  EXPECT_EQ(conn->State(), adStateOpen);
  EXPECT_EQ(conn->CommandTimeout(), 60);
  EXPECT_EQ(conn->IsolationLevel(), adXactReadUncommitted);
  EXPECT_EQ(conn->Mode(), adModeRead);
  CloseConnection(conn);
  EXPECT_FALSE(conn);

  // A mode other than read leaves the isolation level alone.
  OpenMainDatabase(catalog.session(), conn, "KOVA", 3);
  ASSERT_TRUE(conn);
  EXPECT_NE(conn->IsolationLevel(), adXactReadUncommitted);
  CloseConnection(conn);
  EXPECT_EQ(catalog.LogText(), "");
}

// Mistakes that no wait mends fail the open at once, with one line a site can act on for the
// whole request: a catalog file that is not there (named), a provider the program does not know.
TEST(OpenDatabaseTest, MissingCatalogFileOrUnknownProviderFailsAtOnceWithOneLine) {
  TestCatalog catalog;
  const struct Case {
    const char* catalog;
    const char* provider;
    std::string line;
  } cases[] = {
      {"NOSUCH", "sqlite",
       "DATABASE failed to OPEN [NOSUCH] (53:File not found: the catalog file " + catalog.folder() +
           "NOSUCH.db does not exist)"},
      {"KOVA", "sqllite",
       "DATABASE failed to OPEN [KOVA] (3706:Provider cannot be found: db provider \"sqllite\" "
       "is none of sqlserver, sqlite)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.provider);
    catalog.ClearLog();
    catalog.settings().DbProvider = c.provider;
    catalog.NewSession();
    catalog.session().retry = {5, 100};
    const int64_t before = catalog.session().open_attempts();
    const auto start = std::chrono::steady_clock::now();
    for (int lookup = 0; lookup < 3; ++lookup) {
      ConnectionHandle conn;
      OpenMainDatabase(catalog.session(), conn, c.catalog, adModeRead);
      EXPECT_FALSE(conn);
    }
    EXPECT_LT(SecondsSince(start), 0.1);
    EXPECT_EQ(catalog.session().open_attempts() - before, 0);
    EXPECT_FALSE(IsAnyFile(catalog.folder() + "NOSUCH.db"));  // never created empty
    auto lines = catalog.LogLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(LogMessage(lines[0]), c.line);
  }
  catalog.settings().DbProvider = "sqlite";
}

TEST(OpenDatabaseTest, OpensAtTheThirdAttemptWithoutALogLine) {
  // The catalog's name is taken by a folder, which no connect can open, until just before the
  // third attempt.
  TestCatalog catalog;
  const std::string real = catalog.folder() + "KOVA.db";
  const std::string away = catalog.folder() + "away.db";
  ASSERT_EQ(rename(real.c_str(), away.c_str()), 0);
  ASSERT_EQ(mkdir(real.c_str(), 0755), 0);
  catalog.session().retry = {100, 0};
  std::vector<int> attempts;
  catalog.session().before_open_attempt = [&](int attempt) {
    attempts.push_back(attempt);
    if (attempt == 3) {
      rmdir(real.c_str());
      rename(away.c_str(), real.c_str());
    }
  };
  ConnectionHandle conn;
  OpenMainDatabase(catalog.session(), conn, "KOVA", adModeRead);
  catalog.session().before_open_attempt = nullptr;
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
  Settings& s = catalog.settings();
  s.DbProvider = "sqlserver";
  s.DbServer = "127.0.0.1," + std::to_string(ClosedPort());
  s.DbUser = "flyer";
  s.DbPassword = "Pw-7hE5ecret";
  catalog.session().retry = {100, 1};
  const int64_t before = catalog.session().open_attempts();
  ConnectionHandle conn;
  OpenMainDatabase(catalog.session(), conn, "KOVA", adModeRead);
  EXPECT_FALSE(conn);
  EXPECT_EQ(catalog.session().open_attempts() - before, 100);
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

// A catalog server on 127.0.0.1 that keeps every byte it is sent. It either stays silent, or
// answers the first packet (the pre-login) saying which encryption it offers, then stays silent.
class ListeningServer {
 public:
  static constexpr int kSilent = -1;
  static constexpr int kCannotEncrypt = 2;  // the pre-login answer's "not supported"

  explicit ListeningServer(int answer) : answer_(answer) {
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
    listen(listener_, 16);
    socklen_t len = sizeof(addr);
    getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { Serve(); });
  }
  ~ListeningServer() {
    stop_ = true;
    thread_.join();
    for (int fd : clients_) close(fd);
    close(listener_);
  }
  int port() const { return port_; }
  std::string Received() {
    std::lock_guard<std::mutex> lock(mu_);
    return received_;
  }

 private:
  // A pre-login answer: the server's version and its encryption byte.
  std::string PreLoginAnswer() const {
    const std::string payload = std::string("\x00\x00\x0B\x00\x06\x01\x00\x11\x00\x01\xFF", 11) +
                                std::string("\x0F\x00\x07\xD0\x00\x00", 6) +
                                std::string(1, static_cast<char>(answer_));
    const size_t total = 8 + payload.size();
    return std::string("\x04\x01", 2) + static_cast<char>(total >> 8) +
           static_cast<char>(total & 0xFF) + std::string("\x00\x00\x01\x00", 4) + payload;
  }

  // Bounded by the owner's lifetime: every wait is a poll of 50 ms that looks at the stop flag.
  void Serve() {
    std::vector<bool> answered;
    while (!stop_) {
      std::vector<pollfd> fds{{listener_, POLLIN, 0}};
      for (int fd : clients_) fds.push_back({fd, POLLIN, 0});
      if (poll(fds.data(), fds.size(), 50) <= 0) continue;
      if (fds[0].revents & POLLIN) {
        clients_.push_back(accept(listener_, nullptr, nullptr));
        answered.push_back(false);
      }
      for (size_t i = 1; i < fds.size(); ++i) {
        if (!(fds[i].revents & (POLLIN | POLLHUP))) continue;
        char buffer[4096];
        const ssize_t n = read(fds[i].fd, buffer, sizeof(buffer));
        if (n <= 0) continue;
        {
          std::lock_guard<std::mutex> lock(mu_);
          received_.append(buffer, static_cast<size_t>(n));
        }
        if (answer_ != kSilent && !answered[i - 1]) {
          answered[i - 1] = true;
          const std::string reply = PreLoginAnswer();
          if (write(fds[i].fd, reply.data(), reply.size()) < 0) continue;
        }
      }
    }
  }

  int answer_;
  int listener_ = -1;
  int port_ = 0;
  std::vector<int> clients_;
  std::atomic<bool> stop_{false};
  std::mutex mu_;
  std::string received_;
  std::thread thread_;
};

// The forms a login could carry the password in: as written, as UTF-16, and as the older login
// scrambles it (each UTF-16 byte's halves swapped, then XOR 0xA5).
bool HoldsPassword(const std::string& bytes, const std::string& password) {
  std::string utf16, scrambled;
  for (char c : password) {
    for (unsigned char b : {static_cast<unsigned char>(c), static_cast<unsigned char>(0)}) {
      utf16 += static_cast<char>(b);
      scrambled += static_cast<char>((((b << 4) & 0xF0) | (b >> 4)) ^ 0xA5);
    }
  }
  return bytes.find(password) != std::string::npos || bytes.find(utf16) != std::string::npos ||
         bytes.find(scrambled) != std::string::npos;
}

// Settings for a SQL Server catalog at `port` with a known password.
void UseSqlServerAt(TestCatalog& catalog, int port, double timeoutSeconds) {
  Settings& s = catalog.settings();
  s.DbProvider = "sqlserver";
  s.DbServer = "127.0.0.1," + std::to_string(port);
  s.DbUser = "flyer";
  s.DbPassword = "Pw-7hE5ecret";
  s.DbTimeoutSeconds = timeoutSeconds;
  catalog.NewSession();
  catalog.session().retry = {};  // the real 100 attempts, 200 ms apart
}

TEST(CatalogLoginTest, ConnectionStringNamesTheProtocolAndRequiresEncryption) {
  const std::string ado = ConnectionString("KOVA", "db1,1433", "web", "s3cret");
  const std::string strict = OdbcConnectionString(ado, "sqlserver", "/db/");
  EXPECT_NE(strict.find(";TDS_Version=7.4;"), std::string::npos) << strict;
  EXPECT_NE(strict.find(";Encryption=require;"), std::string::npos) << strict;
  const std::string relaxed = OdbcConnectionString(ado, "sqlserver", "/db/", false);
  EXPECT_NE(relaxed.find(";TDS_Version=7.4;"), std::string::npos) << relaxed;
  EXPECT_NE(relaxed.find(";Encryption=request;"), std::string::npos) << relaxed;
  EXPECT_EQ(OdbcConnectionString(ado, "sqlite", "/db/").find("Encryption"), std::string::npos);
}

TEST(CatalogLoginTest, SilentServerNeverSeesThePasswordAndTheRequestWaitsItsTimeOnly) {
  TestCatalog catalog;
  ListeningServer server(ListeningServer::kSilent);
  UseSqlServerAt(catalog, server.port(), 3);
  const auto start = std::chrono::steady_clock::now();
  ConnectionHandle conn;
  OpenMainDatabase(catalog.session(), conn, "KOVA", adModeRead);
  const double first = SecondsSince(start);
  EXPECT_FALSE(conn);
  // A later lookup of the same request finds the time spent: no attempt, no second line.
  const int64_t attempts = catalog.session().open_attempts();
  OpenMainDatabase(catalog.session(), conn, "KOVA", adModeRead);
  EXPECT_FALSE(conn);
  EXPECT_EQ(catalog.session().open_attempts(), attempts);
  const double total = SecondsSince(start);
  EXPECT_GE(first, 2.5);
  EXPECT_LT(total, 4.5);
  EXPECT_FALSE(server.Received().empty());  // the driver did reach it
  EXPECT_FALSE(HoldsPassword(server.Received(), "Pw-7hE5ecret"));
  auto lines = catalog.LogLines();
  ASSERT_EQ(lines.size(), 1u) << catalog.LogText();
  EXPECT_EQ(LogMessage(lines[0]).rfind("DATABASE failed to OPEN [KOVA] (-2147217871:Timeout "
                                       "expired: the catalog has had the 3 s this request may "
                                       "wait for it (db timeout); last error ",
                                       0),
            0u)
      << lines[0];
  EXPECT_EQ(catalog.LogText().find("Pw-7hE5ecret"), std::string::npos);
}

TEST(CatalogLoginTest, ServerThatCannotEncryptIsRefusedBeforeTheLogin) {
  TestCatalog catalog;
  {
    ListeningServer server(ListeningServer::kCannotEncrypt);
    UseSqlServerAt(catalog, server.port(), 2);
    ConnectionHandle conn;
    OpenMainDatabase(catalog.session(), conn, "KOVA", adModeRead);
    EXPECT_FALSE(conn);
    EXPECT_FALSE(server.Received().empty());
    EXPECT_FALSE(HoldsPassword(server.Received(), "Pw-7hE5ecret"));
  }
  // What "db encrypt=no" costs: the same server gets the login, password included.
  {
    ListeningServer server(ListeningServer::kCannotEncrypt);
    UseSqlServerAt(catalog, server.port(), 2);
    catalog.settings().DbEncrypt = false;
    ConnectionHandle conn;
    OpenMainDatabase(catalog.session(), conn, "KOVA", adModeRead);
    catalog.settings().DbEncrypt = true;
    EXPECT_FALSE(conn);
    EXPECT_TRUE(HoldsPassword(server.Received(), "Pw-7hE5ecret"));
  }
}

TEST(CatalogTimeTest, UnreadableCatalogStopsRetryingWhenTheRequestsTimeIsSpent) {
  TestCatalog catalog;
  ASSERT_EQ(mkdir((catalog.folder() + "NOTADB.db").c_str(), 0755), 0);  // no connect opens it
  catalog.settings().DbTimeoutSeconds = 1;
  catalog.session().retry = {};  // 100 attempts 200 ms apart would take 20 s
  const auto start = std::chrono::steady_clock::now();
  ConnectionHandle conn;
  OpenMainDatabase(catalog.session(), conn, "NOTADB", adModeRead);
  EXPECT_FALSE(conn);
  EXPECT_LT(SecondsSince(start), 1.6);
  auto lines = catalog.LogLines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(LogMessage(lines[0]).find("(-2147217871:Timeout expired"), std::string::npos)
      << lines[0];
}

TEST(CatalogTimeTest, LockedCatalogCostsTheRequestItsTimeAtMost) {
  TestCatalog catalog;
  catalog.settings().DbTimeoutSeconds = 2;
  // Another program, with catalog time of its own, holds the catalog locked for writing.
  CatalogSession writer_session(catalog.settings());
  ConnectionHandle writer;
  OpenMainDatabase(writer_session, writer, "KOVA", 3);
  ASSERT_TRUE(writer);
  writer->Execute("BEGIN EXCLUSIVE");
  writer->Execute("UPDATE property SET city=city");
  catalog.NewSession();
  const auto start = std::chrono::steady_clock::now();
  for (int lookup = 0; lookup < 3; ++lookup) {
    ConnectionHandle conn;
    OpenMainDatabase(catalog.session(), conn, "KOVA", adModeRead);
    const DbValue city = dbSingleValue_Cmd1(conn, "SELECT city FROM property WHERE XLid=?",
                                            {adInteger, 0, DbValue(98765)});
    EXPECT_TRUE(city.IsEmpty()) << lookup;  // failed, not found
    CloseConnection(conn);
  }
  const double waited = SecondsSince(start);
  EXPECT_GE(waited, 1.8);
  EXPECT_LT(waited, 3.0);
  writer->Execute("ROLLBACK");
  CloseConnection(writer);
  // The first lookup waited out the lock and failed with the line that says the time is spent;
  // the next ones found it spent and say nothing more of it.
  const std::vector<std::string> lines = catalog.LogLines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(LogMessage(lines[0]).rfind("-2147217871:Timeout expired", 0), 0u) << lines[0];
  for (const std::string& line : lines) {
    EXPECT_EQ(line.find("DATABASE failed to OPEN"), std::string::npos) << line;
    if (line != lines[0]) EXPECT_EQ(line.find("Timeout expired"), std::string::npos) << line;
  }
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
  catalog.session().retry = {4, 0};
  ConnectionHandle conn;
  OpenMainDatabase(catalog.session(), conn, "KOVA", adModeRead);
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

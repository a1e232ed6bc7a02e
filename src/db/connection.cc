#include "db/connection.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>

#include "base/numeric.h"
#include "base/run_error.h"
#include "config/error_log.h"
#include "db/catalog_clock.h"
#include "db/connection_string.h"
#include "db/db_log.h"

namespace fm {

namespace {

constexpr int32_t kConnectionTimeoutSeconds = 60;
constexpr int32_t kCommandTimeoutSeconds = 180;
constexpr const char* kDefaultServer = ".\\sqlexpress";
// ADO's number for a provider that cannot be found.
constexpr int32_t kProviderNotFoundNumber = 3706;

// The pause between attempts, never past what is left of the request's catalog time.
void Pause(const CatalogSession& session) {
  const double left_ms = session.SecondsLeft() * 1000;
  if (left_ms <= 0) return;
  std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(
      std::min<double>(session.retry.pause_milliseconds, left_ms)));
}

std::string ErrorText(const RunError& e) { return IntText(e.number()) + ":" + e.description(); }

// Why no attempt can open the catalog, for the mistakes that waiting does not mend: a provider
// the program does not know, a SQLite catalog file that is not there. Empty when an attempt is
// worth making.
std::string HopelessOpen(const CatalogSession& session, const std::string& sqlite_file) {
  const std::string& provider = session.settings().DbProvider;
  if (!KnownDbProvider(provider))
    return IntText(kProviderNotFoundNumber) + ":Provider cannot be found: db provider \"" +
           provider + "\" is none of sqlserver, sqlite";
  struct stat st {};
  if (session.sqlite() && ::stat(sqlite_file.c_str(), &st) != 0 &&
      (errno == ENOENT || errno == ENOTDIR))
    return IntText(kErrFileNotFound) + ":File not found: the catalog file " + sqlite_file +
           " does not exist";
  return "";
}

}  // namespace

std::string ConnectionString(const std::string& catalog, const std::string& server,
                             const std::string& user, const std::string& password) {
  std::string s = "Provider=SQLOLEDB;Server=" + (server.empty() ? kDefaultServer : server) +
                  ";Database=" + catalog + ";";
  if (!user.empty()) s += "Uid=" + user + ";";
  if (!password.empty()) s += "Pwd=" + password + ";";
  return s;
}

void OpenMainDatabase(CatalogSession& session, ConnectionHandle& conn, const std::string& catalog,
                      int32_t mode) {
  const Settings& s = session.settings();
  OpenDatabase(session, conn, catalog, mode, s.DbServer, s.DbUser, s.DbPassword);
}

void OpenDatabase(CatalogSession& session, ConnectionHandle& conn, const std::string& catalog,
                  int32_t mode, const std::string& server, const std::string& user,
                  const std::string& password) {
  const std::string connection_string = ConnectionString(catalog, server, user, password);
  const bool sqlite = session.sqlite();
  // A catalog failure names the file or server a site has to look at.
  const std::string location =
      sqlite ? SqliteFile(AdoParts{.server = server, .database = catalog},
                          session.settings().DatabasePath)
             : "server " + (server.empty() ? std::string(kDefaultServer) : server) + ", database " +
                   catalog;
  CurrentLogContext().SetCatalog(location);
  if (const std::string hopeless = HopelessOpen(session, location); !hopeless.empty()) {
    // Said once a request, as the time-out is: each later lookup fails the same way.
    if (session.TakeTimeoutReport())
      LogDbError("DATABASE failed to OPEN [" + catalog + "] (" + hopeless + ")");
    return;
  }
  CatalogWait wait(session);
  int failures = 0;
  RunError last(0, "");
  for (;;) {
    // A server login is timed in whole seconds: an attempt with less than one left would run
    // over.
    const double left = session.SecondsLeft();
    if (left <= 0 || (left < 1 && !sqlite)) {
      // The request has waited for its catalog as long as it may: this lookup fails as a failed
      // open does, and only the first such lookup of the request says so.
      if (session.TakeTimeoutReport())
        LogDbError("DATABASE failed to OPEN [" + catalog + "] (" +
                   ErrorText(session.TimeoutError(failures > 0 ? &last : nullptr)) + ")");
      return;
    }
    CountOpenAttempt(session, failures + 1);
    // Every step runs even after an earlier one failed; the attempt keeps the last error.
    bool failed = false;
    auto step = [&](auto&& body) {
      try {
        body();
      } catch (const RunError& e) {
        failed = true;
        last = e;
      }
    };
    conn = std::make_unique<Connection>(session);
    step([&] { conn->SetMode(mode); });
    step([&] { conn->Open(connection_string, "", "", -1); });
    step([&] { conn->SetCommandTimeout(kConnectionTimeoutSeconds); });
    if (mode == adModeRead) step([&] { conn->SetIsolationLevel(adXactReadUncommitted); });
    if (!failed) {
      conn->log_file.emplace(location);
      return;
    }
    Pause(session);
    ++failures;
    try {
      CloseConnection(conn);
    } catch (const RunError&) {
      conn.reset();
    }
    if (failures >= session.retry.attempts) break;
  }
  LogDbError("DATABASE failed to OPEN [" + catalog + "] (" + ErrorText(last) + ")");
}

void CloseConnection(ConnectionHandle& conn) {
  if (!conn) return;
  if (conn->State() != adStateClosed) conn->Close();
  conn.reset();
}

void NewRecordset(RecordsetHandle& rs) { rs = std::make_unique<Recordset>(); }

void CloseRecordset(RecordsetHandle& rs) {
  if (!rs) return;
  try {
    if (rs->State() != adStateClosed) rs->Close();
  } catch (const RunError& e) {
    if (e.number() == adErrIllegalOperation && rs->State() != adStateClosed) {
      LogDbError("RECORDSET failed to CLOSE (" + ErrorText(e) + ")");
      UpdateRecordset(rs);
      try {
        rs->Close();
      } catch (const RunError&) {
      }
    }
  }
  rs.reset();
}

bool UpdateRecordset(RecordsetHandle& rs) {
  if (!rs || rs->State() == adStateClosed || rs->EditMode() == adEditNone) return true;
  int failures = 0;
  RunError last(0, "");
  for (;;) {
    try {
      rs->Update();
      return true;
    } catch (const RunError& e) {
      last = e;
    }
    CatalogSession* session = rs->session();
    if (session) Pause(*session);
    ++failures;
    if (failures >= (session ? session->retry.attempts : CatalogSession::Retry{}.attempts)) break;
  }
  LogDbError("RECORDSET failed to UPDATE (" + ErrorText(last) + ")");
  return false;
}

void NewCommand(CommandHandle& cmd) {
  cmd = std::make_unique<Command>();
  cmd->CommandType = adCmdText;
  cmd->Prepared = true;
  cmd->CommandTimeout = kCommandTimeoutSeconds;
}

void ClearCmdParameters(Command& cmd) {
  while (cmd.Parameters.Count() > 0) cmd.Parameters.Delete(0);
}

void ReleaseCommand(CommandHandle& cmd) {
  if (!cmd) return;
  ClearCmdParameters(*cmd);
  cmd->ActiveConnection = nullptr;
  cmd.reset();
}

}  // namespace fm

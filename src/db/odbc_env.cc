/*
 * Turns driver diagnostics into RunError and holds the process's ODBC environment. FailOdbc stores
 * the SQLSTATE before it throws, and a caller that catches the error reads it through
 * LastOdbcState. That state is one string for the whole process, so it must be read before another
 * failure or a clear replaces it.
 */
#include "db/odbc_env.h"

#include "base/run_error.h"
#include "base/text.h"

namespace fm {

std::string Scrub(std::string text, const std::string& secret) {
  if (!secret.empty()) text = ReplaceAll(text, secret, "****");
  return text;
}

namespace {

std::string& OdbcState() {
  static std::string state;
  return state;
}

}  // namespace

const std::string& LastOdbcState() { return OdbcState(); }
void ClearOdbcState() { OdbcState().clear(); }
void SetLastOdbcState(const std::string& state) { OdbcState() = state; }

void FailOdbc(SQLSMALLINT type, SQLHANDLE handle, bool sqlite, const std::string& secret,
              const char* what) {
  SQLCHAR state[8] = {0};
  SQLINTEGER native = 0;
  SQLCHAR message[1024] = {0};
  SQLSMALLINT length = 0;
  SQLRETURN rc =
      handle ? SQLGetDiagRec(type, handle, 1, state, &native, message, sizeof(message), &length)
             : SQL_ERROR;
  if (!SQL_SUCCEEDED(rc)) {
    // Without a record, a state left from an earlier failure must not pass for this one's.
    OdbcState().clear();
    throw RunError(-1, std::string(what) + " failed");
  }
  OdbcState() = reinterpret_cast<char*>(state);
  std::string text(reinterpret_cast<char*>(message));
  throw RunError(native, Scrub(text, secret));
}

// One per process, like the data-access layer it stands for.
SQLHENV Environment() {
  static SQLHENV env = [] {
    SQLHENV h = SQL_NULL_HENV;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &h))) return h;
    // ODBC wants the version set before a connection handle is allocated on the environment.
    SQLSetEnvAttr(h, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    return h;
  }();
  return env;
}

}  // namespace fm

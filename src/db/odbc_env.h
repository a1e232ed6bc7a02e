// Internal to src/db: the process's ODBC environment, the driver's diagnostics as RunError, and a
// statement handle that frees itself. Only the provider's own files include it (it brings the
// ODBC headers with it).
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <string>

namespace fm {

// `text` with every occurrence of `secret` (when not empty) replaced by "****", so that a
// password never reaches an error description or a log.
std::string Scrub(std::string text, const std::string& secret);

// Throws the first diagnostic record of a handle as a RunError: the driver's native number and
// its text (UTF-8), `secret` scrubbed. Without
// a record, the error is -1 and "`what` failed".
[[noreturn]] void FailOdbc(SQLSMALLINT type, SQLHANDLE handle, bool sqlite,
                           const std::string& secret, const char* what);

// The SQLSTATE of the last failure FailOdbc threw ("08S01"), "" when it had no diagnostic record;
// ClearOdbcState empties it, so that a caller can tell the driver's failures from others.
const std::string& LastOdbcState();
void ClearOdbcState();
void SetLastOdbcState(const std::string& state);

// The process-wide ODBC environment, made on first use; SQL_NULL_HENV when the driver manager
// could not make one.
SQLHENV Environment();

// A statement handle that frees itself.
class Statement {
 public:
  Statement(SQLHDBC dbc, bool sqlite, const std::string& secret)
      : sqlite_(sqlite), secret_(secret) {
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt_)))
      FailOdbc(SQL_HANDLE_DBC, dbc, sqlite, secret, "SQLAllocHandle");
  }
  ~Statement() {
    if (stmt_) SQLFreeHandle(SQL_HANDLE_STMT, stmt_);
  }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  SQLHSTMT get() const { return stmt_; }
  // Throws the statement's diagnostic for a call that neither succeeded nor ran out of data.
  void Check(SQLRETURN rc, const char* what) const {
    if (!SQL_SUCCEEDED(rc) && rc != SQL_NO_DATA)
      FailOdbc(SQL_HANDLE_STMT, stmt_, sqlite_, secret_, what);
  }

 private:
  SQLHSTMT stmt_ = SQL_NULL_HSTMT;
  bool sqlite_;
  std::string secret_;
};

}  // namespace fm

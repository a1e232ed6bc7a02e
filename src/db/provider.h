// The catalog provider: connection, command, parameter and recordset objects over ODBC, with the
// ADO constants the program uses. Every failing operation throws fm::RunError carrying the
// driver's native error number and diagnostic text (the provider's own errors use the ADO
// numbers listed below). A password never appears in an error description.
//
// Two drivers stand behind it, chosen by Config().DbProvider: "sqlite" (the SQLite ODBC driver on
// DatabasePath + catalog + ".db") and "sqlserver" (the default, also when empty: FreeTDS).
// Connections are pooled inside the process, so the open-per-lookup pattern pays the driver's
// connect once.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The connection strings (OdbcConnectionString, UsingSqlite) and the SQLite dialect are part of
// the provider's interface; they have files of their own.
#include "config/error_log.h"
#include "db/connection_string.h"
#include "db/db_value.h"
#include "db/sqlite_dialect.h"

namespace fm {

// ADO constants the program uses.
enum : int32_t {
  adModeRead = 1,
  adXactReadUncommitted = 256,
  adCmdText = 1,
  adParamInput = 1,
  adOpenForwardOnly = 0,
  adOpenStatic = 3,
  adLockReadOnly = 1,
  adStateClosed = 0,
  adStateOpen = 1,
  adEditNone = 0,
  adEditInProgress = 1,
};

// ADO data type codes (DataTypeEnum).
enum : int32_t {
  adEmpty = 0,
  adSmallInt = 2,
  adInteger = 3,
  adSingle = 4,
  adDouble = 5,
  adCurrency = 6,
  adDate = 7,
  adBoolean = 11,
  adDecimal = 14,
  adTinyInt = 16,
  adUnsignedTinyInt = 17,
  adGUID = 72,
  adNumeric = 131,
  adDBTimeStamp = 135,
  adChar = 129,
  adVarChar = 200,
  adLongVarChar = 201,
  adVarWChar = 202,
  adLongVarWChar = 203,
};

// The provider's own error numbers (the ADO ones, so that log lines read familiar).
enum : int32_t {
  adErrNoCurrentRecord = 3021,
  adErrIllegalOperation = 3219,
  adErrFeatureNotAvailable = 3251,
  adErrItemNotFound = 3265,
  adErrObjectClosed = 3704,
  adErrObjectOpen = 3705,
  adErrInvalidConnection = 3709,
};

// The description of each of the provider's own numbers above, and the failure that raises it.
const char* ProviderErrorText(int32_t number);
[[noreturn]] void RaiseProviderError(int32_t number);

class Recordset;
class Command;

class Connection {
 public:
  Connection();
  ~Connection();  // closes quietly (returns the driver connection to the pool)
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  int32_t Mode() const { return mode_; }
  void SetMode(int32_t mode);  // only while closed (3705 otherwise)

  // Opens with an ADO-style connection string ("Provider=SQLOLEDB;Server=...;Database=...;
  // [Uid=...;][Pwd=...;]"). `user` and `password`, when not empty, take the place of Uid and Pwd.
  void Open(const std::string& connectionString, const std::string& user = "",
            const std::string& password = "", int32_t options = -1);
  int32_t CommandTimeout() const { return command_timeout_; }
  void SetCommandTimeout(int32_t seconds);
  int32_t IsolationLevel() const { return isolation_level_; }
  // Applied when the connection is open (and at open); the SQLite driver has nothing to set.
  void SetIsolationLevel(int32_t level);
  int32_t State() const;
  void Close();
  // Runs `sql` without parameters; the recordset stands on the first row.
  std::unique_ptr<Recordset> Execute(const std::string& sql, int32_t options = -1);

  // While the connection is open, the lines logged are about its catalog.
  std::optional<LogFileScope> log_file;

  // Provider internals.
  struct Impl;
  Impl* impl() const { return impl_.get(); }

 private:
  std::unique_ptr<Impl> impl_;
  int32_t mode_ = 0;
  int32_t command_timeout_ = 30;
  int32_t isolation_level_ = 4096;  // adXactCursorStability, ADO's default
};

struct Parameter {
  std::string Name;
  int32_t Type = adEmpty;
  int32_t Direction = adParamInput;
  int32_t Size = 0;
  DbValue Value;
  uint8_t Precision = 0;
  uint8_t NumericScale = 0;
};

class ParameterList {
 public:
  int32_t Count() const { return static_cast<int32_t>(items_.size()); }
  void Append(Parameter p) { items_.push_back(std::move(p)); }
  void Delete(int32_t index);  // 3265 when out of range
  Parameter& Item(int32_t index);
  const Parameter& Item(int32_t index) const;

 private:
  std::vector<Parameter> items_;
};

class Command {
 public:
  int32_t CommandType = adCmdText;
  bool Prepared = false;
  int32_t CommandTimeout = 30;
  std::string CommandText;
  // Not owned: the connection must outlive every Execute; nullptr stands for none.
  Connection* ActiveConnection = nullptr;
  ParameterList Parameters;

  Parameter CreateParameter(const std::string& name, int32_t type, int32_t direction, int32_t size,
                            const DbValue& value) const;
  // Runs the command text with the parameters bound by position to its "?" marks.
  std::unique_ptr<Recordset> Execute(int32_t options = -1);
};

struct Field {
  std::string Name;
  DbValue Value;
};

// The fields of the current row, numbered from 0 in the order of the SELECT list.
class FieldList {
 public:
  int32_t Count() const { return static_cast<int32_t>(items_.size()); }
  const Field& Item(int32_t index) const;          // 3265 when out of range
  const Field& Item(std::string_view name) const;  // by column name, any letter case; 3265
  Field& MutableItem(int32_t index);

 private:
  friend class Recordset;
  std::vector<Field> items_;
};

// A read-only recordset. Opening it runs the command, reads the first row's fields once and
// closes the driver's cursor at once (only the first row is ever looked at), so a connection never
// holds a pending result and the next statement can run on it.
class Recordset {
 public:
  void Open(Command& source, int32_t cursorType = adOpenForwardOnly,
            int32_t lockType = adLockReadOnly, int32_t options = -1);
  bool Eof() const;  // ADO's EOF (the name EOF is taken by a C macro)
  const FieldList& Fields() const { return fields_; }
  int32_t State() const { return state_; }
  int32_t EditMode() const { return edit_mode_; }
  // Changes a field of the current row in memory and starts an edit.
  void SetFieldValue(int32_t index, const DbValue& value);
  // Saves a pending edit: the recordsets are read-only, so this fails with 3251.
  void Update();
  // Fails with 3219 while an edit is pending.
  void Close();

  // Provider internals: adopt the row read by a statement.
  void Adopt(bool eof, std::vector<Field> fields);

 private:
  int32_t state_ = adStateClosed;
  int32_t edit_mode_ = adEditNone;
  bool eof_ = true;
  FieldList fields_;
};

// Disconnects every pooled connection of this process: before it forks, so that no catalog
// connection (a server's socket, a SQLite file's locks) is ever shared by two processes.
void DropPooledConnections();

// Test hooks: the number of driver connects tried so far; a function called before each
// statement is run, told whether it is the first statement on a connection taken from the pool,
// that may throw as the driver does (nullptr removes it).
int64_t DriverConnectsForTest();
void SetStatementHookForTest(std::function<void(bool firstOfPooled)> hook);

// What this process has asked of the catalog since it started: statements run (a run again
// while a SQLite catalog stays locked counts again) and connections opened (taken from the pool
// or connected anew). Relaxed atomic counters, cheap enough to keep in every build and sound
// when several threads use the catalog; a test reads them before and after a piece of work.
struct CatalogCounts {
  int64_t statements = 0;
  int64_t opens = 0;
  CatalogCounts operator-(const CatalogCounts& earlier) const {
    return {statements - earlier.statements, opens - earlier.opens};
  }
  bool operator==(const CatalogCounts&) const = default;
};
CatalogCounts CatalogCountsSoFar();

}  // namespace fm

#include "db/provider.h"

#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <atomic>
#include <cmath>

#include "base/numeric.h"
#include "base/run_error.h"
#include "base/text.h"
#include "config/settings.h"
#include "db/catalog_clock.h"
#include "db/column_reading.h"
#include "db/connection_pool.h"
#include "db/connection_string.h"
#include "db/freetds_conf.h"
#include "db/odbc_env.h"
#include "db/parameter_binding.h"
#include "db/sqlite_dialect.h"

namespace fm {

namespace {

constexpr SQLUINTEGER kLoginTimeoutSeconds = 15;

int64_t g_driver_connects = 0;
std::atomic<int64_t> g_statements_run{0};
std::atomic<int64_t> g_connections_opened{0};
std::function<void(bool)>& StatementHook() {
  static std::function<void(bool)> hook;
  return hook;
}

// The SQLSTATEs of a connection the server or the network has dropped: the driver reports them
// on the first call after the drop.
bool LinkFailure(const std::string& state) {
  return state == "08S01" || state == "08S02" || state == "08003" || state == "08007";
}

[[noreturn]] void Fail(int32_t number, const char* description) {
  throw RunError(number, description);
}

[[noreturn]] void FailClosed() { RaiseProviderError(adErrObjectClosed); }

// What is left of the request's catalog time to the nearest whole second, at least one (the
// drivers take whole seconds, and zero means no limit to them), at most `most`.
SQLULEN WholeSecondsLeft(SQLULEN most) {
  const double left = std::round(CatalogSecondsLeft());
  if (left < 1) return 1;
  return std::min<SQLULEN>(most, static_cast<SQLULEN>(left));
}

// What is left of the request's catalog time in milliseconds, at least one.
int64_t SqliteBusyMilliseconds() {
  return static_cast<int64_t>(std::max(1.0, std::floor(CatalogSecondsLeft() * 1000)));
}

// The longest one wait of the SQLite driver for a locked catalog. The driver may try a lock more
// than once within one call, each time waiting its whole busy time-out, so a statement waits in
// short turns that the request's catalog time is checked between.
constexpr int64_t kSqliteBusyTurnMilliseconds = 100;

// Sets the SQLite busy wait of a connection to one turn, at most what is left of the request's
// catalog time.
void LimitSqliteBusyWait(SQLHDBC dbc, const std::string& secret) {
  std::string pragma = "PRAGMA busy_timeout=" +
                       IntText(std::min(kSqliteBusyTurnMilliseconds, SqliteBusyMilliseconds()));
  Statement st(dbc, true, secret);
  st.Check(SQLExecDirect(st.get(), reinterpret_cast<SQLCHAR*>(pragma.data()),
                         static_cast<SQLINTEGER>(pragma.size())),
           "SQLExecDirect");
}

}  // namespace

const char* ProviderErrorText(int32_t number) {
  switch (number) {
    case adErrObjectClosed:
      return "Operation is not allowed when the object is closed.";
    case adErrObjectOpen:
      return "Operation is not allowed when the object is open.";
    case adErrItemNotFound:
      return "Item cannot be found in the collection corresponding to the requested name or "
             "ordinal.";
    case adErrInvalidConnection:
      return "The connection cannot be used to perform this operation. It is either closed or "
             "invalid in this context.";
    case adErrNoCurrentRecord:
      return "Either BOF or EOF is True, or the current record has been deleted. Requested "
             "operation requires a current record.";
    case adErrFeatureNotAvailable:
      return "Current Recordset does not support updating. This may be a limitation of the "
             "provider, or of the selected locktype.";
    case adErrIllegalOperation:
      return "Operation is not allowed in this context.";
  }
  return "Unknown provider error";
}

void RaiseProviderError(int32_t number) { throw RunError(number, ProviderErrorText(number)); }

void DropPooledConnections() { ThePool().DropAll(); }

int64_t DriverConnectsForTest() { return g_driver_connects; }

CatalogCounts CatalogCountsSoFar() {
  return {g_statements_run.load(std::memory_order_relaxed),
          g_connections_opened.load(std::memory_order_relaxed)};
}

void SetStatementHookForTest(std::function<void(bool firstOfPooled)> hook) {
  StatementHook() = std::move(hook);
}

// ---- Connection ----

struct Connection::Impl {
  SQLHDBC dbc = SQL_NULL_HDBC;
  bool sqlite = false;
  bool pooled = false;   // taken from the pool and no statement run on it yet
  std::string key;       // the ODBC connection string (holds the password)
  std::string ca_file;   // the authorities a server's certificate was checked against
  std::string tds_conf;  // the FreeTDS configuration that names them
  std::string password;  // scrubbed from every error text
  std::string file;      // SQLite catalog file
  FileIdentity identity;
};

namespace {

// A connection made without a certificate check is not given out where one is asked for.
std::string PoolKey(const Connection::Impl& impl) { return impl.key + "\n" + impl.ca_file; }

// A new driver connection for `impl`'s connection string, bounded by the request's catalog time.
SQLHDBC ConnectDriver(const Connection::Impl& impl) {
  SQLHENV env = Environment();
  if (!env) Fail(-1, "The ODBC driver manager could not be started");
  ++g_driver_connects;
  SQLHDBC dbc = SQL_NULL_HDBC;
  if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc)))
    FailOdbc(SQL_HANDLE_ENV, env, impl.sqlite, impl.password, "SQLAllocHandle");
  SQLSetConnectAttr(
      dbc, SQL_ATTR_LOGIN_TIMEOUT,
      reinterpret_cast<SQLPOINTER>(static_cast<uintptr_t>(WholeSecondsLeft(kLoginTimeoutSeconds))),
      0);
  // The SQLite driver reads the schema at connect, and waits for a locked catalog as long as
  // its busy time-out: at most what is left of the request's catalog time. Not part of the pool
  // key, so that a later request reuses the connection.
  std::string connect = impl.key;
  if (impl.sqlite) connect += "Timeout=" + IntText(SqliteBusyMilliseconds()) + ";";
  // FreeTDS reads its configuration at connect: with "db ca file" it is one naming those
  // authorities, so that a server whose certificate they did not sign never gets the login.
  PrivateFreeTdsConf conf(impl.tds_conf, Config().TempPath);
  // The completed connection string that the driver hands back holds the password: it is
  // neither asked for nor kept.
  SQLRETURN rc = SQLDriverConnect(dbc, nullptr, reinterpret_cast<SQLCHAR*>(connect.data()),
                                  static_cast<SQLSMALLINT>(connect.size()), nullptr, 0, nullptr,
                                  SQL_DRIVER_NOPROMPT);
  if (!SQL_SUCCEEDED(rc)) {
    try {
      FailOdbc(SQL_HANDLE_DBC, dbc, impl.sqlite, impl.password, "SQLDriverConnect");
    } catch (...) {
      SQLFreeHandle(SQL_HANDLE_DBC, dbc);
      throw;
    }
  }
  return dbc;
}

}  // namespace

Connection::Connection() = default;

Connection::~Connection() {
  try {
    Close();
  } catch (...) {
  }
}

void Connection::SetMode(int32_t mode) {
  if (State() != adStateClosed) RaiseProviderError(adErrObjectOpen);
  mode_ = mode;
}

void Connection::Open(const std::string& connectionString, const std::string& user,
                      const std::string& password, int32_t options) {
  if (State() != adStateClosed) RaiseProviderError(adErrObjectOpen);
  std::string ado = connectionString;
  if (!user.empty()) ado += ";Uid=" + user;
  if (!password.empty()) ado += ";Pwd=" + password;
  AdoParts parts = ParseAdo(ado);
  auto impl = std::make_unique<Impl>();
  impl->sqlite = UsingSqlite();
  impl->password = parts.pwd;
  if (impl->sqlite) {
    impl->file = SqliteFile(parts, Config().DatabasePath);
  } else if (!Config().DbCaFile.empty()) {
    impl->ca_file = Config().DbCaFile;
    impl->tds_conf = FreeTdsConfText(ado, impl->ca_file);
  }
  // A certificate to check asks for the encryption it comes with.
  impl->key = OdbcConnectionString(ado, Config().DbProvider, Config().DatabasePath,
                                   Config().DbEncrypt || !impl->ca_file.empty(), impl->ca_file);

  impl->dbc = ThePool().Take(PoolKey(*impl), impl->sqlite, impl->file);
  impl->pooled = impl->dbc != SQL_NULL_HDBC;
  if (!impl->dbc) impl->dbc = ConnectDriver(*impl);
  if (impl->sqlite) IdentityOf(impl->file, &impl->identity);
  impl_ = std::move(impl);
  g_connections_opened.fetch_add(1, std::memory_order_relaxed);
  if (isolation_level_ == adXactReadUncommitted) SetIsolationLevel(isolation_level_);
}

void Connection::SetCommandTimeout(int32_t seconds) { command_timeout_ = seconds; }

void Connection::SetIsolationLevel(int32_t level) {
  isolation_level_ = level;
  if (!impl_ || impl_->sqlite) return;  // SQLite has no isolation levels to choose
  SQLULEN odbc_level =
      level == adXactReadUncommitted ? SQL_TXN_READ_UNCOMMITTED : SQL_TXN_READ_COMMITTED;
  SQLRETURN rc = SQLSetConnectAttr(impl_->dbc, SQL_ATTR_TXN_ISOLATION,
                                   reinterpret_cast<SQLPOINTER>(odbc_level), 0);
  if (!SQL_SUCCEEDED(rc)) FailOdbc(SQL_HANDLE_DBC, impl_->dbc, false, impl_->password, "isolation");
}

int32_t Connection::State() const { return impl_ ? adStateOpen : adStateClosed; }

void Connection::Close() {
  if (!impl_) FailClosed();
  std::unique_ptr<Impl> impl = std::move(impl_);
  if (impl->dbc) ThePool().Give(PoolKey(*impl), impl->dbc, impl->identity);
}

std::unique_ptr<Recordset> Connection::Execute(const std::string& sql, int32_t options) {
  Command command;
  command.CommandText = sql;
  command.CommandTimeout = command_timeout_;
  command.ActiveConnection = this;
  return command.Execute(options);
}

// ---- Parameters ----

void ParameterList::Delete(int32_t index) {
  if (index < 0 || index >= Count()) RaiseProviderError(adErrItemNotFound);
  items_.erase(items_.begin() + index);
}

Parameter& ParameterList::Item(int32_t index) {
  if (index < 0 || index >= Count()) RaiseProviderError(adErrItemNotFound);
  return items_[index];
}

const Parameter& ParameterList::Item(int32_t index) const {
  return const_cast<ParameterList*>(this)->Item(index);
}

// ---- Command ----

Parameter Command::CreateParameter(const std::string& name, int32_t type, int32_t direction,
                                   int32_t size, const DbValue& value) const {
  Parameter p;
  p.Name = name;
  p.Type = type;
  p.Direction = direction;
  p.Size = size;
  p.Value = value;
  return p;
}

std::unique_ptr<Recordset> Command::Execute(int32_t options) {
  auto rs = std::make_unique<Recordset>();
  rs->Open(*this, adOpenForwardOnly, adLockReadOnly, options);
  return rs;
}

namespace {

// Runs the command on the connection and reads its first row.
std::vector<Field> RunStatement(const Connection::Impl& c, Command& source, bool firstOfPooled,
                                bool* eof) {
  g_statements_run.fetch_add(1, std::memory_order_relaxed);
  ClearOdbcState();
  if (StatementHook()) StatementHook()(firstOfPooled);
  if (c.sqlite) LimitSqliteBusyWait(c.dbc, c.password);
  Statement st(c.dbc, c.sqlite, c.password);
  if (source.CommandTimeout > 0 && !c.sqlite) {
    const SQLULEN seconds = WholeSecondsLeft(static_cast<SQLULEN>(source.CommandTimeout));
    SQLSetStmtAttr(st.get(), SQL_ATTR_QUERY_TIMEOUT,
                   reinterpret_cast<SQLPOINTER>(static_cast<uintptr_t>(seconds)), 0);
  }
  std::string sql = c.sqlite ? SqliteDialect(source.CommandText) : source.CommandText;

  std::vector<Bound> bound(static_cast<size_t>(source.Parameters.Count()));
  for (int32_t i = 0; i < source.Parameters.Count(); ++i) {
    Bound& b = bound[static_cast<size_t>(i)];
    Prepare(source.Parameters.Item(i), c.sqlite, &b);
  }
  st.Check(SQLPrepare(st.get(), reinterpret_cast<SQLCHAR*>(sql.data()),
                      static_cast<SQLINTEGER>(sql.size())),
           "SQLPrepare");
  BindAll(st, bound);
  st.Check(SQLExecute(st.get()), "SQLExecute");
  // Leaving the statement scope closes the cursor and frees the statement.
  return ReadFirstRow(st, c.sqlite, eof);
}

// True for the SQLite driver's failure of a catalog that another connection holds locked. The
// program's own failures share those numbers (5 invalid call, 6 overflow) but carry no SQLSTATE.
bool SqliteBusy(const RunError& e) {
  return !LastOdbcState().empty() &&
         (e.number() == 5 /* SQLITE_BUSY */ || e.number() == 6 /* SQLITE_LOCKED */);
}

// The failure of a statement that found the request's catalog time spent; the one line that
// says so is the caller's, and no later lookup of the request writes another.
[[noreturn]] void FailCatalogTime(const RunError* last) {
  TakeCatalogTimeoutReport();
  throw CatalogTimeoutError(last);
}

// RunStatement, run again while a SQLite catalog stays locked, until the request's catalog
// time is spent.
std::vector<Field> RunWithinCatalogTime(const Connection::Impl& c, Command& source,
                                        bool firstOfPooled, bool* eof) {
  for (;;) {
    try {
      return RunStatement(c, source, firstOfPooled, eof);
    } catch (const RunError& e) {
      if (!c.sqlite || !SqliteBusy(e)) throw;
      if (CatalogSecondsLeft() <= 0) FailCatalogTime(&e);
    }
  }
}

}  // namespace

// ---- Fields and Recordset ----

const Field& FieldList::Item(int32_t index) const {
  if (index < 0 || index >= Count()) RaiseProviderError(adErrItemNotFound);
  return items_[index];
}

const Field& FieldList::Item(std::string_view name) const {
  for (const Field& f : items_)
    if (EqualsNoCase(f.Name, name)) return f;
  RaiseProviderError(adErrItemNotFound);
}

Field& FieldList::MutableItem(int32_t index) {
  return const_cast<Field&>(static_cast<const FieldList*>(this)->Item(index));
}

void Recordset::Open(Command& source, int32_t cursorType, int32_t lockType, int32_t options) {
  if (state_ != adStateClosed) RaiseProviderError(adErrObjectOpen);
  Connection* conn = source.ActiveConnection;
  if (!conn || conn->State() == adStateClosed || !conn->impl())
    RaiseProviderError(adErrInvalidConnection);
  Connection::Impl* c = conn->impl();
  CatalogWait wait;
  if (CatalogSecondsLeft() <= 0) FailCatalogTime(nullptr);
  const bool first_of_pooled = c->pooled;
  c->pooled = false;
  bool eof = true;
  std::vector<Field> fields;
  try {
    fields = RunWithinCatalogTime(*c, source, first_of_pooled, &eof);
  } catch (const RunError&) {
    if (!first_of_pooled || !LinkFailure(LastOdbcState())) throw;
    // A server drops a connection that sat idle too long, and the driver finds out only at the
    // next call: the lookup runs once more, on a connection of its own.
    SQLDisconnect(c->dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, c->dbc);
    c->dbc = SQL_NULL_HDBC;
    c->dbc = ConnectDriver(*c);
    if (c->sqlite) IdentityOf(c->file, &c->identity);
    conn->SetIsolationLevel(conn->IsolationLevel());
    fields = RunWithinCatalogTime(*c, source, false, &eof);
  }
  Adopt(eof, std::move(fields));
}

void Recordset::Adopt(bool eof, std::vector<Field> fields) {
  eof_ = eof;
  fields_.items_ = std::move(fields);
  state_ = adStateOpen;
  edit_mode_ = adEditNone;
}

bool Recordset::Eof() const {
  if (state_ == adStateClosed) FailClosed();
  return eof_;
}

void Recordset::SetFieldValue(int32_t index, const DbValue& value) {
  if (state_ == adStateClosed) FailClosed();
  if (eof_) RaiseProviderError(adErrNoCurrentRecord);
  fields_.MutableItem(index).Value = value;
  edit_mode_ = adEditInProgress;
}

void Recordset::Update() {
  if (state_ == adStateClosed) FailClosed();
  RaiseProviderError(adErrFeatureNotAvailable);
}

void Recordset::Close() {
  if (state_ == adStateClosed) FailClosed();
  if (edit_mode_ != adEditNone) RaiseProviderError(adErrIllegalOperation);
  state_ = adStateClosed;
  eof_ = true;
  fields_.items_.clear();
}

}  // namespace fm

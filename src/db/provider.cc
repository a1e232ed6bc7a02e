#include "db/provider.h"

#include <sql.h>
#include <sqlext.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>

#include "base/numeric.h"
#include "base/run_error.h"
#include "base/text.h"
#include "config/settings.h"
#include "db/catalog_clock.h"

namespace fm {

namespace {

constexpr const char* kSqliteDriver = "SQLite3";  // the entry "SQLite" names a missing library
std::string& SqliteDriver() {
  static std::string driver = kSqliteDriver;
  return driver;
}
constexpr const char* kFreeTdsDriver = "FreeTDS";
constexpr SQLUINTEGER kLoginTimeoutSeconds = 15;
constexpr size_t kMaxIdlePerKey = 4;

[[noreturn]] void Fail(int32_t number, const char* description) {
  throw RunError(number, description);
}

[[noreturn]] void FailClosed() {
  Fail(adErrObjectClosed, "Operation is not allowed when the object is closed.");
}

std::string Scrub(std::string text, const std::string& secret) {
  if (!secret.empty()) text = ReplaceAll(text, secret, "****");
  return text;
}

// The first diagnostic record of a handle as a RunError: the driver's native number and text.
[[noreturn]] void FailOdbc(SQLSMALLINT type, SQLHANDLE handle, bool sqlite,
                           const std::string& secret, const char* what) {
  SQLCHAR state[8] = {0};
  SQLINTEGER native = 0;
  SQLCHAR message[1024] = {0};
  SQLSMALLINT length = 0;
  SQLRETURN rc =
      handle ? SQLGetDiagRec(type, handle, 1, state, &native, message, sizeof(message), &length)
             : SQL_ERROR;
  if (!SQL_SUCCEEDED(rc)) throw RunError(-1, std::string(what) + " failed");
  std::string text(reinterpret_cast<char*>(message));
  if (sqlite) text = Utf8ToCp1252(text);
  throw RunError(native, Scrub(text, secret));
}

// The process-wide ODBC environment; one per process, like the data-access layer it stands for.
SQLHENV Environment() {
  static SQLHENV env = [] {
    SQLHENV h = SQL_NULL_HENV;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &h))) return h;
    SQLSetEnvAttr(h, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    return h;
  }();
  return env;
}

struct FileIdentity {
  dev_t dev = 0;
  ino_t ino = 0;
  bool operator==(const FileIdentity&) const = default;
};

bool IdentityOf(const std::string& path, FileIdentity* id) {
  struct stat st;
  if (path.empty() || stat(path.c_str(), &st) != 0) return false;
  id->dev = st.st_dev;
  id->ino = st.st_ino;
  return true;
}

struct PooledConnection {
  SQLHDBC dbc = SQL_NULL_HDBC;
  FileIdentity file;  // SQLite: the catalog file it has open
};

void Disconnect(SQLHDBC dbc) {
  SQLDisconnect(dbc);
  SQLFreeHandle(SQL_HANDLE_DBC, dbc);
}

// Idle driver connections by connection string. A CGI process is single-threaded; the lock only
// keeps the pool sound if a caller ever adds a thread.
class Pool {
 public:
  ~Pool() { DropAll(); }

  SQLHDBC Take(const std::string& key, bool sqlite, const std::string& file) {
    std::lock_guard<std::mutex> lock(mu_);
    auto it = idle_.find(key);
    if (it == idle_.end()) return SQL_NULL_HDBC;
    while (!it->second.empty()) {
      PooledConnection pc = it->second.back();
      it->second.pop_back();
      if (Usable(pc, sqlite, file)) return pc.dbc;
      Disconnect(pc.dbc);
    }
    return SQL_NULL_HDBC;
  }

  void Give(const std::string& key, SQLHDBC dbc, const FileIdentity& file) {
    std::lock_guard<std::mutex> lock(mu_);
    auto& list = idle_[key];
    if (list.size() >= kMaxIdlePerKey) {
      Disconnect(dbc);
      return;
    }
    list.push_back(PooledConnection{dbc, file});
  }

  void DropAll() {
    std::lock_guard<std::mutex> lock(mu_);
    for (auto& [key, list] : idle_)
      for (auto& pc : list) Disconnect(pc.dbc);
    idle_.clear();
  }

 private:
  static bool Usable(const PooledConnection& pc, bool sqlite, const std::string& file) {
    if (sqlite) {
      // A catalog file replaced or removed since the connect must not be read through the old
      // open file.
      FileIdentity now;
      return IdentityOf(file, &now) && now == pc.file;
    }
    SQLUINTEGER dead = SQL_CD_FALSE;
    SQLRETURN rc = SQLGetConnectAttr(pc.dbc, SQL_ATTR_CONNECTION_DEAD, &dead, 0, nullptr);
    return SQL_SUCCEEDED(rc) && dead != SQL_CD_TRUE;
  }

  std::mutex mu_;
  std::map<std::string, std::vector<PooledConnection>> idle_;
};

Pool& ThePool() {
  static Pool* pool = new Pool;  // never destroyed: drivers may already be unloaded at exit
  return *pool;
}

struct AdoParts {
  std::string server, database, uid, pwd;
};

AdoParts ParseAdo(const std::string& text) {
  AdoParts parts;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find(';', start);
    if (end == std::string::npos) end = text.size();
    std::string item = text.substr(start, end - start);
    size_t eq = item.find('=');
    if (eq != std::string::npos) {
      std::string key = LCase(Trim(item.substr(0, eq)));
      std::string value = item.substr(eq + 1);
      if (key == "server" || key == "data source") parts.server = value;
      if (key == "database" || key == "initial catalog") parts.database = value;
      if (key == "uid" || key == "user id") parts.uid = value;
      if (key == "pwd" || key == "password") parts.pwd = value;
    }
    start = end + 1;
  }
  return parts;
}

// An ODBC attribute value, braced when it holds a character that would end or open one.
std::string OdbcValue(const std::string& value) {
  if (value.find_first_of(";{}=") == std::string::npos && Trim(value) == value) return value;
  return "{" + ReplaceAll(value, "}", "}}") + "}";
}

bool IsSqliteProvider(const std::string& dbProvider) {
  return EqualsNoCase(Trim(dbProvider), "sqlite");
}

std::string SqliteFile(const AdoParts& parts, const std::string& databasePath) {
  return databasePath + parts.database + ".db";
}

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
  void Check(SQLRETURN rc, const char* what) const {
    if (!SQL_SUCCEEDED(rc) && rc != SQL_NO_DATA)
      FailOdbc(SQL_HANDLE_STMT, stmt_, sqlite_, secret_, what);
  }

 private:
  SQLHSTMT stmt_ = SQL_NULL_HSTMT;
  bool sqlite_;
  std::string secret_;
};

// Storage for one bound parameter; it must stay put until the statement has run.
struct Bound {
  SQLSMALLINT c_type = SQL_C_CHAR;
  SQLSMALLINT sql_type = SQL_VARCHAR;
  SQLULEN column_size = 0;
  SQLSMALLINT digits = 0;
  SQLLEN indicator = 0;
  std::string text;
  int64_t integer = 0;
  double real = 0;
  unsigned char bit = 0;
  SQL_TIMESTAMP_STRUCT stamp{};
  SQLPOINTER data = nullptr;
  SQLLEN buffer_length = 0;
};

SQLSMALLINT SqlTypeOf(int32_t type) {
  switch (type) {
    case adSmallInt:
      return SQL_SMALLINT;
    case adInteger:
      return SQL_INTEGER;
    case adSingle:
      return SQL_REAL;
    case adDouble:
      return SQL_DOUBLE;
    case adCurrency:
      return SQL_DECIMAL;
    case adDate:
    case adDBTimeStamp:
      return SQL_TYPE_TIMESTAMP;
    case adBoolean:
      return SQL_BIT;
    case adDecimal:
      return SQL_DECIMAL;
    case adNumeric:
      return SQL_NUMERIC;
    case adTinyInt:
    case adUnsignedTinyInt:
      return SQL_TINYINT;
    case adChar:
      return SQL_CHAR;
    case adVarChar:
      return SQL_VARCHAR;
    case adLongVarChar:
      return SQL_LONGVARCHAR;
    case adVarWChar:
      return SQL_WVARCHAR;
    case adLongVarWChar:
      return SQL_WLONGVARCHAR;
    default:
      return 0;  // taken from the value's kind
  }
}

// Fills `b` from a parameter: the C type follows the value's kind, the SQL type the type code,
// so that a numeric text sent as an integer parameter is converted by the driver, as ADO does.
void Prepare(const Parameter& p, bool sqlite, Bound* b) {
  const DbValue& v = p.Value;
  SQLSMALLINT sql_type = SqlTypeOf(p.Type);
  switch (v.kind()) {
    case DbValue::Kind::kEmpty:
    case DbValue::Kind::kNull:
      b->c_type = SQL_C_CHAR;
      b->indicator = SQL_NULL_DATA;
      b->data = &b->bit;
      if (!sql_type) sql_type = SQL_VARCHAR;
      break;
    case DbValue::Kind::kText:
      b->text = sqlite ? Cp1252ToUtf8(v.get<std::string>()) : v.get<std::string>();
      b->c_type = SQL_C_CHAR;
      b->indicator = static_cast<SQLLEN>(b->text.size());
      b->data = b->text.data();
      b->buffer_length = b->indicator;
      if (!sql_type) sql_type = SQL_VARCHAR;
      break;
    case DbValue::Kind::kInt16:
    case DbValue::Kind::kInt32:
    case DbValue::Kind::kByte:
      b->integer = static_cast<int64_t>(v.Number());
      b->c_type = SQL_C_SBIGINT;
      b->data = &b->integer;
      if (!sql_type) sql_type = SQL_INTEGER;
      break;
    case DbValue::Kind::kBool:
      b->bit = v.get<bool>() ? 1 : 0;
      b->c_type = SQL_C_BIT;
      b->data = &b->bit;
      if (!sql_type) sql_type = SQL_BIT;
      break;
    case DbValue::Kind::kDate: {
      DateParts d = SplitDate(v.get<VbDate>());
      b->stamp.year = static_cast<SQLSMALLINT>(d.year);
      b->stamp.month = static_cast<SQLUSMALLINT>(d.month);
      b->stamp.day = static_cast<SQLUSMALLINT>(d.day);
      b->stamp.hour = static_cast<SQLUSMALLINT>(d.hour);
      b->stamp.minute = static_cast<SQLUSMALLINT>(d.minute);
      b->stamp.second = static_cast<SQLUSMALLINT>(d.second);
      b->c_type = SQL_C_TYPE_TIMESTAMP;
      b->data = &b->stamp;
      if (!sql_type) sql_type = SQL_TYPE_TIMESTAMP;
      break;
    }
    default:  // single, double, currency, decimal
      b->real = v.Number();
      b->c_type = SQL_C_DOUBLE;
      b->data = &b->real;
      if (!sql_type) sql_type = SQL_DOUBLE;
      break;
  }
  // A boolean parameter takes any value that reads as one (5 is true), as ADO converts it; drivers
  // refuse numbers other than 0 and 1 for a bit.
  if (p.Type == adBoolean && b->indicator != SQL_NULL_DATA && v.kind() != DbValue::Kind::kBool) {
    try {
      b->bit = v.Bool() ? 1 : 0;
      b->c_type = SQL_C_BIT;
      b->data = &b->bit;
      b->buffer_length = 0;
      b->indicator = 0;
    } catch (const RunError&) {
      // Not a boolean: left to the driver, which reports the mismatch.
    }
  }
  // Integers and texts bound to a decimal parameter travel as doubles; the driver converts.
  if (sql_type == SQL_DECIMAL || sql_type == SQL_NUMERIC) {
    if (b->indicator != SQL_NULL_DATA && b->c_type != SQL_C_CHAR) {
      sql_type = SQL_DOUBLE;
    } else {
      b->column_size = p.Precision ? p.Precision : 19;
      b->digits = p.NumericScale ? p.NumericScale : (p.Type == adCurrency ? 4 : 6);
    }
  }
  b->sql_type = sql_type;
  if (sql_type == SQL_CHAR || sql_type == SQL_VARCHAR || sql_type == SQL_LONGVARCHAR ||
      sql_type == SQL_WVARCHAR || sql_type == SQL_WLONGVARCHAR) {
    b->column_size =
        std::max<SQLULEN>({1, static_cast<SQLULEN>(p.Size > 0 ? p.Size : 0), b->text.size()});
  } else if (sql_type == SQL_TYPE_TIMESTAMP) {
    b->column_size = 19;
  }
}

std::string TypeName(SQLHSTMT stmt, SQLUSMALLINT column) {
  SQLCHAR name[64] = {0};
  SQLSMALLINT len = 0;
  if (!SQL_SUCCEEDED(
          SQLColAttribute(stmt, column, SQL_DESC_TYPE_NAME, name, sizeof(name), &len, nullptr)))
    return "";
  return LCase(reinterpret_cast<char*>(name));
}

// Reads a column as characters, however long. Returns false for NULL.
bool ReadChars(const Statement& st, SQLUSMALLINT column, std::string* out) {
  out->clear();
  char buffer[512];
  for (;;) {
    SQLLEN ind = 0;
    SQLRETURN rc = SQLGetData(st.get(), column, SQL_C_CHAR, buffer, sizeof(buffer), &ind);
    if (rc == SQL_NO_DATA) return true;
    st.Check(rc, "SQLGetData");
    if (ind == SQL_NULL_DATA) return false;
    size_t got = (ind == SQL_NO_TOTAL || ind >= static_cast<SQLLEN>(sizeof(buffer)))
                     ? sizeof(buffer) - 1
                     : static_cast<size_t>(ind);
    out->append(buffer, got);
    if (rc == SQL_SUCCESS) return true;
  }
}

template <typename T>
bool ReadFixed(const Statement& st, SQLUSMALLINT column, SQLSMALLINT c_type, T* out) {
  SQLLEN ind = 0;
  st.Check(SQLGetData(st.get(), column, c_type, out, sizeof(T), &ind), "SQLGetData");
  return ind != SQL_NULL_DATA;
}

// One column of the current row, read once, as the DbValue its column type gives.
DbValue ReadColumn(const Statement& st, SQLUSMALLINT column, SQLSMALLINT sql_type,
                   const std::string& type_name, bool sqlite) {
  auto from_text = [&](auto convert) -> DbValue {
    std::string text;
    if (!ReadChars(st, column, &text)) return DbValue::Null();
    return convert(text);
  };
  auto number_text = [](const std::string& t) {
    double v = 0;
    return ReadsAsNumber(t, &v) ? v : NumericValue(t);
  };
  if (type_name == "money" || type_name == "smallmoney") {
    return from_text(
        [&](const std::string& t) { return DbValue(DbCurrency::FromDouble(number_text(t))); });
  }
  switch (sql_type) {
    case SQL_SMALLINT: {
      int16_t v = 0;
      return ReadFixed(st, column, SQL_C_SSHORT, &v) ? DbValue(v) : DbValue::Null();
    }
    case SQL_INTEGER: {
      int32_t v = 0;
      return ReadFixed(st, column, SQL_C_SLONG, &v) ? DbValue(v) : DbValue::Null();
    }
    case SQL_TINYINT: {
      uint8_t v = 0;
      return ReadFixed(st, column, SQL_C_UTINYINT, &v) ? DbValue(v) : DbValue::Null();
    }
    case SQL_BIT: {
      unsigned char v = 0;
      return ReadFixed(st, column, SQL_C_BIT, &v) ? DbValue(v != 0) : DbValue::Null();
    }
    case SQL_REAL: {
      float v = 0;
      return ReadFixed(st, column, SQL_C_FLOAT, &v) ? DbValue(v) : DbValue::Null();
    }
    case SQL_FLOAT:
    case SQL_DOUBLE: {
      double v = 0;
      return ReadFixed(st, column, SQL_C_DOUBLE, &v) ? DbValue(v) : DbValue::Null();
    }
    case SQL_BIGINT:
    case SQL_DECIMAL:
    case SQL_NUMERIC:
      return from_text([&](const std::string& t) { return DbValue(DbDecimal{number_text(t)}); });
    case SQL_TYPE_DATE:
    case SQL_TYPE_TIME:
    case SQL_TYPE_TIMESTAMP:
    case SQL_DATE:
    case SQL_TIMESTAMP: {
      SQL_TIMESTAMP_STRUCT ts{};
      if (!ReadFixed(st, column, SQL_C_TYPE_TIMESTAMP, &ts)) return DbValue::Null();
      if (sql_type == SQL_TYPE_TIME) ts.year = 1899, ts.month = 12, ts.day = 30;
      return DbValue(MakeDate(DateParts{ts.year, ts.month, ts.day, ts.hour, ts.minute, ts.second}));
    }
    default:
      return from_text([&](const std::string& t) { return DbValue(sqlite ? Utf8ToCp1252(t) : t); });
  }
}

size_t SkipSpace(std::string_view s, size_t i) {
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\r' || s[i] == '\n')) ++i;
  return i;
}

bool IsWordChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

bool WordAt(std::string_view s, size_t i, std::string_view word) {
  if (i + word.size() > s.size()) return false;
  if (!EqualsNoCase(s.substr(i, word.size()), word)) return false;
  if (i > 0 && IsWordChar(s[i - 1])) return false;
  return i + word.size() == s.size() || !IsWordChar(s[i + word.size()]);
}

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

// Sets the SQLite busy wait of a connection to what is left of the request's catalog time.
void LimitSqliteBusyWait(SQLHDBC dbc, const std::string& secret) {
  std::string pragma = "PRAGMA busy_timeout=" + IntText(SqliteBusyMilliseconds());
  Statement st(dbc, true, secret);
  st.Check(SQLExecDirect(st.get(), reinterpret_cast<SQLCHAR*>(pragma.data()),
                         static_cast<SQLINTEGER>(pragma.size())),
           "SQLExecDirect");
}

}  // namespace

bool UsingSqlite() { return IsSqliteProvider(Config().DbProvider); }

void DropPooledConnectionsForTest() { ThePool().DropAll(); }

void SetSqliteDriverForTest(const std::string& driver) {
  SqliteDriver() = driver.empty() ? kSqliteDriver : driver;
}

std::string OdbcConnectionString(const std::string& adoConnectionString,
                                 const std::string& dbProvider, const std::string& databasePath,
                                 bool requireEncryption) {
  AdoParts parts = ParseAdo(adoConnectionString);
  if (IsSqliteProvider(dbProvider)) {
    // NoCreat: a missing catalog file must fail the connect, not appear empty.
    return "Driver={" + SqliteDriver() +
           "};Database=" + OdbcValue(SqliteFile(parts, databasePath)) + ";NoCreat=1;";
  }
  std::string server = parts.server.empty() ? ".\\sqlexpress" : parts.server;
  if (StartsWithNoCase(server, "tcp:")) server = server.substr(4);
  std::string host = server, instance, port;
  if (size_t comma = server.find(','); comma != std::string::npos) {
    host = Trim(server.substr(0, comma));
    port = Trim(server.substr(comma + 1));
  } else if (size_t slash = server.find('\\'); slash != std::string::npos) {
    host = server.substr(0, slash);
    instance = server.substr(slash + 1);
  }
  if (host.empty() || host == "." || EqualsNoCase(host, "(local)")) host = "127.0.0.1";
  std::string out = std::string("Driver={") + kFreeTdsDriver +
                    "};Server=" + OdbcValue(instance.empty() ? host : host + "\\" + instance) + ";";
  if (!port.empty()) out += "Port=" + OdbcValue(port) + ";";
  out += "Database=" + OdbcValue(parts.database) + ";";
  if (!parts.uid.empty()) out += "UID=" + OdbcValue(parts.uid) + ";";
  if (!parts.pwd.empty()) out += "PWD=" + OdbcValue(parts.pwd) + ";";
  out += "ClientCharset=WINDOWS-1252;";
  // A named protocol version: left to "auto", the driver falls back, after a server that stays
  // silent, to an older login that carries the password in clear. The login is encrypted, and a
  // server that cannot encrypt is refused unless the site said otherwise.
  out += "TDS_Version=7.4;";
  out += requireEncryption ? "Encryption=require;" : "Encryption=request;";
  return out;
}

std::string SqliteDialect(std::string_view sql) {
  std::string out;
  std::string limit;
  size_t i = 0;
  bool seen_select = false;
  while (i < sql.size()) {
    char c = sql[i];
    if (c == '\'' || c == '"' || c == '[') {  // literals and quoted names pass unchanged
      char close = c == '[' ? ']' : c;
      size_t end = sql.find(close, i + 1);
      end = end == std::string_view::npos ? sql.size() : end + 1;
      out.append(sql.substr(i, end - i));
      i = end;
      continue;
    }
    if (!seen_select && WordAt(sql, i, "select")) {
      seen_select = true;
      out.append(sql.substr(i, 6));
      i += 6;
      size_t j = SkipSpace(sql, i);
      if (j > i && WordAt(sql, j, "top")) {
        size_t k = SkipSpace(sql, j + 3);
        size_t digits = k;
        while (digits < sql.size() && sql[digits] >= '0' && sql[digits] <= '9') ++digits;
        if (digits > k && digits < sql.size() && !IsWordChar(sql[digits])) {
          limit = std::string(sql.substr(k, digits - k));
          i = digits;  // the blank after the number stays
        }
      }
      continue;
    }
    if (c == '(') {
      size_t j = SkipSpace(sql, i + 1);
      if (WordAt(sql, j, "nolock")) {
        size_t k = SkipSpace(sql, j + 6);
        if (k < sql.size() && sql[k] == ')') {
          // Drop the hint with the blanks before it (and a "WITH" that introduces it).
          while (!out.empty() && (out.back() == ' ' || out.back() == '\t')) out.pop_back();
          if (out.size() >= 4 &&
              EqualsNoCase(std::string_view(out).substr(out.size() - 4), "with") &&
              (out.size() == 4 || !IsWordChar(out[out.size() - 5]))) {
            out.resize(out.size() - 4);
            while (!out.empty() && (out.back() == ' ' || out.back() == '\t')) out.pop_back();
          }
          i = k + 1;
          continue;
        }
      }
    }
    out.push_back(c);
    ++i;
  }
  if (!limit.empty()) {
    size_t end = out.size();
    while (end > 0 && (out[end - 1] == ' ' || out[end - 1] == ';' || out[end - 1] == '\r' ||
                       out[end - 1] == '\n' || out[end - 1] == '\t'))
      --end;
    std::string tail = out.substr(end);
    out = out.substr(0, end) + " LIMIT " + limit + tail;
  }
  return out;
}

// ---- Connection ----

struct Connection::Impl {
  SQLHDBC dbc = SQL_NULL_HDBC;
  bool sqlite = false;
  std::string key;       // the ODBC connection string: the pool key (holds the password)
  std::string password;  // scrubbed from every error text
  std::string file;      // SQLite catalog file
  FileIdentity identity;
};

Connection::Connection() = default;

Connection::~Connection() {
  try {
    Close();
  } catch (...) {
  }
}

void Connection::SetMode(int32_t mode) {
  if (State() != adStateClosed)
    Fail(adErrObjectOpen, "Operation is not allowed when the object is open.");
  mode_ = mode;
}

void Connection::Open(const std::string& connectionString, const std::string& user,
                      const std::string& password, int32_t options) {
  if (State() != adStateClosed)
    Fail(adErrObjectOpen, "Operation is not allowed when the object is open.");
  std::string ado = connectionString;
  if (!user.empty()) ado += ";Uid=" + user;
  if (!password.empty()) ado += ";Pwd=" + password;
  AdoParts parts = ParseAdo(ado);
  auto impl = std::make_unique<Impl>();
  impl->sqlite = UsingSqlite();
  impl->password = parts.pwd;
  impl->key =
      OdbcConnectionString(ado, Config().DbProvider, Config().DatabasePath, Config().DbEncrypt);
  if (impl->sqlite) impl->file = SqliteFile(parts, Config().DatabasePath);

  SQLHENV env = Environment();
  if (!env) Fail(-1, "The ODBC driver manager could not be started");
  impl->dbc = ThePool().Take(impl->key, impl->sqlite, impl->file);
  if (!impl->dbc) {
    SQLHDBC dbc = SQL_NULL_HDBC;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc)))
      FailOdbc(SQL_HANDLE_ENV, env, impl->sqlite, impl->password, "SQLAllocHandle");
    SQLSetConnectAttr(dbc, SQL_ATTR_LOGIN_TIMEOUT,
                      reinterpret_cast<SQLPOINTER>(
                          static_cast<uintptr_t>(WholeSecondsLeft(kLoginTimeoutSeconds))),
                      0);
    // The SQLite driver reads the schema at connect, and waits for a locked catalog as long as
    // its busy time-out: at most what is left of the request's catalog time. Not part of the pool
    // key, so that a later request reuses the connection.
    std::string connect = impl->key;
    if (impl->sqlite) connect += "Timeout=" + IntText(SqliteBusyMilliseconds()) + ";";
    // The completed connection string that the driver hands back holds the password: it is
    // neither asked for nor kept.
    SQLRETURN rc = SQLDriverConnect(dbc, nullptr, reinterpret_cast<SQLCHAR*>(connect.data()),
                                    static_cast<SQLSMALLINT>(connect.size()), nullptr, 0, nullptr,
                                    SQL_DRIVER_NOPROMPT);
    if (!SQL_SUCCEEDED(rc)) {
      try {
        FailOdbc(SQL_HANDLE_DBC, dbc, impl->sqlite, impl->password, "SQLDriverConnect");
      } catch (...) {
        SQLFreeHandle(SQL_HANDLE_DBC, dbc);
        throw;
      }
    }
    impl->dbc = dbc;
  }
  if (impl->sqlite) IdentityOf(impl->file, &impl->identity);
  impl_ = std::move(impl);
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
  ThePool().Give(impl->key, impl->dbc, impl->identity);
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
  if (index < 0 || index >= Count())
    Fail(adErrItemNotFound,
         "Item cannot be found in the collection corresponding to the requested name or ordinal.");
  items_.erase(items_.begin() + index);
}

Parameter& ParameterList::Item(int32_t index) {
  if (index < 0 || index >= Count())
    Fail(adErrItemNotFound,
         "Item cannot be found in the collection corresponding to the requested name or ordinal.");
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

// ---- Fields and Recordset ----

const Field& FieldList::Item(int32_t index) const {
  if (index < 0 || index >= Count())
    Fail(adErrItemNotFound,
         "Item cannot be found in the collection corresponding to the requested name or ordinal.");
  return items_[index];
}

const Field& FieldList::Item(std::string_view name) const {
  for (const Field& f : items_)
    if (EqualsNoCase(f.Name, name)) return f;
  Fail(adErrItemNotFound,
       "Item cannot be found in the collection corresponding to the requested name or ordinal.");
}

Field& FieldList::MutableItem(int32_t index) {
  return const_cast<Field&>(static_cast<const FieldList*>(this)->Item(index));
}

void Recordset::Open(Command& source, int32_t cursorType, int32_t lockType, int32_t options) {
  if (state_ != adStateClosed)
    Fail(adErrObjectOpen, "Operation is not allowed when the object is open.");
  Connection* conn = source.ActiveConnection;
  if (!conn || conn->State() == adStateClosed || !conn->impl())
    Fail(adErrInvalidConnection,
         "The connection cannot be used to perform this operation. It is either closed or invalid "
         "in this context.");
  Connection::Impl* c = conn->impl();
  CatalogWait wait;
  if (CatalogSecondsLeft() <= 0) throw CatalogTimeoutError(nullptr);
  if (c->sqlite) {
    // The driver waits for a locked catalog as long as its own busy time-out, for each
    // statement; the request's catalog time is what it may have.
    LimitSqliteBusyWait(c->dbc, c->password);
  }
  Statement st(c->dbc, c->sqlite, c->password);
  if (source.CommandTimeout > 0 && !c->sqlite) {
    const SQLULEN seconds = WholeSecondsLeft(static_cast<SQLULEN>(source.CommandTimeout));
    SQLSetStmtAttr(st.get(), SQL_ATTR_QUERY_TIMEOUT,
                   reinterpret_cast<SQLPOINTER>(static_cast<uintptr_t>(seconds)), 0);
  }
  std::string sql =
      c->sqlite ? Cp1252ToUtf8(SqliteDialect(source.CommandText)) : source.CommandText;

  std::vector<Bound> bound(static_cast<size_t>(source.Parameters.Count()));
  for (int32_t i = 0; i < source.Parameters.Count(); ++i) {
    Bound& b = bound[static_cast<size_t>(i)];
    Prepare(source.Parameters.Item(i), c->sqlite, &b);
  }
  st.Check(SQLPrepare(st.get(), reinterpret_cast<SQLCHAR*>(sql.data()),
                      static_cast<SQLINTEGER>(sql.size())),
           "SQLPrepare");
  for (size_t i = 0; i < bound.size(); ++i) {
    Bound& b = bound[i];
    st.Check(SQLBindParameter(st.get(), static_cast<SQLUSMALLINT>(i + 1), SQL_PARAM_INPUT, b.c_type,
                              b.sql_type, b.column_size, b.digits, b.data, b.buffer_length,
                              &b.indicator),
             "SQLBindParameter");
  }
  st.Check(SQLExecute(st.get()), "SQLExecute");

  SQLSMALLINT columns = 0;
  st.Check(SQLNumResultCols(st.get(), &columns), "SQLNumResultCols");
  std::vector<Field> fields(static_cast<size_t>(columns));
  std::vector<SQLSMALLINT> types(fields.size());
  std::vector<std::string> type_names(fields.size());
  for (SQLUSMALLINT i = 1; i <= static_cast<SQLUSMALLINT>(columns); ++i) {
    SQLCHAR name[256] = {0};
    SQLSMALLINT name_len = 0, type = 0, digits = 0, nullable = 0;
    SQLULEN size = 0;
    st.Check(SQLDescribeCol(st.get(), i, name, sizeof(name), &name_len, &type, &size, &digits,
                            &nullable),
             "SQLDescribeCol");
    std::string n(reinterpret_cast<char*>(name));
    fields[i - 1].Name = c->sqlite ? Utf8ToCp1252(n) : n;
    types[i - 1] = type;
    type_names[i - 1] = TypeName(st.get(), i);
  }
  bool eof = true;
  if (columns > 0) {
    SQLRETURN rc = SQLFetch(st.get());
    st.Check(rc, "SQLFetch");
    if (rc != SQL_NO_DATA) {
      eof = false;
      // Each value can be read once per row: read them all now, in order, and keep them.
      for (SQLUSMALLINT i = 1; i <= static_cast<SQLUSMALLINT>(columns); ++i)
        fields[i - 1].Value = ReadColumn(st, i, types[i - 1], type_names[i - 1], c->sqlite);
    }
  }
  // Leaving the statement scope closes the cursor and frees the statement.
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
  if (eof_)
    Fail(adErrNoCurrentRecord,
         "Either BOF or EOF is True, or the current record has been deleted. Requested operation "
         "requires a current record.");
  fields_.MutableItem(index).Value = value;
  edit_mode_ = adEditInProgress;
}

void Recordset::Update() {
  if (state_ == adStateClosed) FailClosed();
  Fail(adErrFeatureNotAvailable,
       "Current Recordset does not support updating. This may be a limitation of the provider, or "
       "of the selected locktype.");
}

void Recordset::Close() {
  if (state_ == adStateClosed) FailClosed();
  if (edit_mode_ != adEditNone)
    Fail(adErrIllegalOperation, "Operation is not allowed in this context.");
  state_ = adStateClosed;
  eof_ = true;
  fields_.items_.clear();
}

}  // namespace fm

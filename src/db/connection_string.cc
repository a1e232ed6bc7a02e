#include "db/connection_string.h"

#include "base/text.h"
#include "config/settings.h"

namespace fm {

namespace {

constexpr const char* kSqliteDriver = "SQLite3";  // the entry "SQLite" names a missing library
std::string& SqliteDriver() {
  static std::string driver = kSqliteDriver;
  return driver;
}
constexpr const char* kFreeTdsDriver = "FreeTDS";

// An ODBC attribute value, braced when it holds a character that would end or open one.
std::string OdbcValue(const std::string& value) {
  if (value.find_first_of(";{}=") == std::string::npos && Trim(value) == value) return value;
  return "{" + ReplaceAll(value, "}", "}}") + "}";
}

bool IsSqliteProvider(const std::string& dbProvider) {
  return EqualsNoCase(Trim(dbProvider), "sqlite");
}

}  // namespace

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

std::string SqliteFile(const AdoParts& parts, const std::string& databasePath) {
  return databasePath + parts.database + ".db";
}

bool UsingSqlite() { return IsSqliteProvider(Config().DbProvider); }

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
  out += "ClientCharset=UTF-8;";
  // A named protocol version: left to "auto", the driver falls back, after a server that stays
  // silent, to an older login that carries the password in clear. The login is encrypted, and a
  // server that cannot encrypt is refused unless the site said otherwise.
  out += "TDS_Version=7.4;";
  out += requireEncryption ? "Encryption=require;" : "Encryption=request;";
  return out;
}

}  // namespace fm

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
constexpr const char* kFreeTdsSection = "flyermill-catalog";

// An ODBC attribute value, braced when it holds a character that would end or open one.
std::string OdbcValue(const std::string& value) {
  if (value.find_first_of(";{}=") == std::string::npos && Trim(value) == value) return value;
  return "{" + ReplaceAll(value, "}", "}}") + "}";
}

}  // namespace

bool IsSqliteProvider(const std::string& dbProvider) {
  return EqualsNoCase(Trim(dbProvider), "sqlite");
}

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

void SetSqliteDriverForTest(const std::string& driver) {
  SqliteDriver() = driver.empty() ? kSqliteDriver : driver;
}

ServerAddress ServerAddressOf(const std::string& server_setting) {
  std::string server = server_setting.empty() ? ".\\sqlexpress" : server_setting;
  if (StartsWithNoCase(server, "tcp:")) server = server.substr(4);
  ServerAddress a;
  a.host = server;
  if (size_t comma = server.find(','); comma != std::string::npos) {
    a.host = Trim(server.substr(0, comma));
    a.port = Trim(server.substr(comma + 1));
  } else if (size_t slash = server.find('\\'); slash != std::string::npos) {
    a.host = server.substr(0, slash);
    a.instance = server.substr(slash + 1);
  }
  if (a.host.empty() || a.host == "." || EqualsNoCase(a.host, "(local)")) a.host = "127.0.0.1";
  return a;
}

std::string FreeTdsConfText(const std::string& adoConnectionString, const std::string& caFile) {
  const ServerAddress a = ServerAddressOf(ParseAdo(adoConnectionString).server);
  std::string text = std::string("[") + kFreeTdsSection + "]\n\thost = " + a.host + "\n";
  if (!a.port.empty()) text += "\tport = " + a.port + "\n";
  if (!a.instance.empty()) text += "\tinstance = " + a.instance + "\n";
  return text + "\ttds version = 7.4\n\tencryption = require\n\tca file = " + caFile +
         "\n\tcheck certificate hostname = yes\n";
}

std::string OdbcConnectionString(const std::string& adoConnectionString,
                                 const std::string& dbProvider, const std::string& databasePath,
                                 bool requireEncryption, const std::string& caFile) {
  AdoParts parts = ParseAdo(adoConnectionString);
  if (IsSqliteProvider(dbProvider)) {
    // NoCreat: a missing catalog file must fail the connect, not appear empty.
    return "Driver={" + SqliteDriver() +
           "};Database=" + OdbcValue(SqliteFile(parts, databasePath)) + ";NoCreat=1;";
  }
  const ServerAddress address = ServerAddressOf(parts.server);
  std::string out = std::string("Driver={") + kFreeTdsDriver + "};";
  if (caFile.empty()) {
    out += "Server=" +
           OdbcValue(address.instance.empty() ? address.host
                                              : address.host + "\\" + address.instance) +
           ";";
    if (!address.port.empty()) out += "Port=" + OdbcValue(address.port) + ";";
  } else {
    // The server is named by the section of the program's own FreeTDS configuration that also
    // names the trusted authorities (FreeTdsConfText).
    out += std::string("ServerName=") + kFreeTdsSection + ";";
  }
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

// Connection strings: the ADO-style one the program writes ("Provider=SQLOLEDB;Server=...;
// Database=...;[Uid=...;][Pwd=...;]") read into its parts, and the ODBC one made from it for the
// driver that the "db provider" setting chooses: "sqlite" (the SQLite ODBC driver on DatabasePath +
// catalog + ".db") or "sqlserver" (the default, also when empty: FreeTDS). The results hold the
// password, so they are never logged.
#pragma once

#include <string>

namespace fm {

// The parts of an ADO-style connection string the drivers need. Keys are read in any letter
// case, with their ADO synonyms ("Data Source", "Initial Catalog", "User ID", "Password"); the
// last of a key wins and values are kept as written.
struct AdoParts {
  std::string server, database, uid, pwd;
};
AdoParts ParseAdo(const std::string& text);

// The ODBC connection string for an ADO-style one under the provider chosen by `dbProvider`, and
// the catalog file path for SQLite. A SQL Server login names its protocol version and asks for
// encryption, required unless `requireEncryption` is false. With a `caFile` the server is named
// by a section of the program's own FreeTDS configuration, FreeTdsConfText, instead of the
// connection string: FreeTDS reads the trusted authorities only from its configuration file.
std::string OdbcConnectionString(const std::string& adoConnectionString,
                                 const std::string& dbProvider, const std::string& databasePath,
                                 bool requireEncryption = true, const std::string& caFile = "");

// A "db server" value ("host", "host,port", "host\instance", "tcp:host,port"; empty, "." and
// "(local)" mean this machine) as FreeTDS takes it.
struct ServerAddress {
  std::string host, instance, port;
};
ServerAddress ServerAddressOf(const std::string& server);

// The FreeTDS configuration for a SQL Server connection checked against the authorities of
// `caFile`: the server of the ADO-style connection string, encryption required, the certificate
// checked against those authorities and its name against the host.
std::string FreeTdsConfText(const std::string& adoConnectionString, const std::string& caFile);

// The SQLite catalog file of a connection: `databasePath` + the database name + ".db".
std::string SqliteFile(const AdoParts& parts, const std::string& databasePath);

// True when a "db provider" value selects the SQLite driver (any letter case, blanks ignored).
bool IsSqliteProvider(const std::string& dbProvider);

// Test hook: names another driver entry for the SQLite catalog ("" restores "SQLite3"), to see a
// driver that is not installed. The drivers installed are the process's (the driver manager's
// list), not a request's, so the name is kept for the process.
void SetSqliteDriverForTest(const std::string& driver);

}  // namespace fm

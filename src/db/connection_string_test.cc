/*
 * Pins the exact text produced when an ADO-style connection string is parsed and rewritten for a
 * driver. The tables pair an input with its full expected output, so the order of the attributes
 * is fixed as well as their values. The cases run from parsing alone, through FreeTDS with the
 * server given inline or by a configuration section, to the SQLite file form.
 */
#include "db/connection_string.h"

#include <gtest/gtest.h>

namespace fm {
namespace {

// Items are cut at each ";" before the first "=" splits key from value. "Pwd=a=b; c;Database" thus
// gives the items "Pwd=a=b", " c" and "Database", of which only the first has a key, and its value
// keeps the second "=". Keys are trimmed, which is why " Initial Catalog" is recognised, but
// values are not.
TEST(ParseAdoTest, ReadsKeysInAnyCaseWithTheirSynonyms) {
  struct Case {
    const char* text;
    const char *server, *database, *uid, *pwd;
  } const cases[] = {
      {"Provider=SQLOLEDB;Server=s;Database=d;Uid=u;Pwd=p;", "s", "d", "u", "p"},
      {"Data Source=s; Initial Catalog=d;USER ID=u;password=p", "s", "d", "u", "p"},
      {"SERVER=a;server=b;", "b", "", "", ""},     // the last one wins
      {"Pwd=a=b; c;Database", "", "", "", "a=b"},  // to the next ";"; no "=": no key
      {"Pwd= x ;Uid=;", "", "", "", " x "},        // values as written
      {"", "", "", "", ""},
  };
  for (const Case& c : cases) {
    const AdoParts parts = ParseAdo(c.text);
    EXPECT_EQ(parts.server, c.server) << c.text;
    EXPECT_EQ(parts.database, c.database) << c.text;
    EXPECT_EQ(parts.uid, c.uid) << c.text;
    EXPECT_EQ(parts.pwd, c.pwd) << c.text;
  }
}

TEST(OdbcConnectionStringTest, TranslatesServerFormsForFreeTds) {
  struct Case {
    const char *ado, *odbc;
  } cases[] = {
      {"Provider=SQLOLEDB;Server=.\\sqlexpress;Database=KOVA;",
       "Driver={FreeTDS};Server=127.0.0.1\\sqlexpress;Database=KOVA;ClientCharset=UTF-8;TDS_"
       "Version=7.4;Encryption=require;"},
      {"Provider=SQLOLEDB;Server=(local)\\SQLEXPRESS;Database=KOVA;Uid=web;Pwd=pw;",
       "Driver={FreeTDS};Server=127.0.0.1\\SQLEXPRESS;Database=KOVA;UID=web;PWD=pw;"
       "ClientCharset=UTF-8;TDS_Version=7.4;Encryption=require;"},
      {"Provider=SQLOLEDB;Server=db.example.com,1533;Database=KOVA;Uid=web;",
       "Driver={FreeTDS};Server=db.example.com;Port=1533;Database=KOVA;UID=web;"
       "ClientCharset=UTF-8;TDS_Version=7.4;Encryption=require;"},
      {"Provider=SQLOLEDB;Server=tcp:10.0.0.5, 1433;Database=KOVA;",
       "Driver={FreeTDS};Server=10.0.0.5;Port=1433;Database=KOVA;ClientCharset=UTF-8;TDS_"
       "Version=7.4;Encryption=require;"},
      {"Provider=SQLOLEDB;Server=dbhost;Database=KOVA;Pwd=a}b{c=d;",
       "Driver={FreeTDS};Server=dbhost;Database=KOVA;PWD={a}}b{c=d};ClientCharset=UTF-8;TDS_"
       "Version=7.4;Encryption=require;"},
      {"Provider=SQLOLEDB;Server=;Database=KOVA;",
       "Driver={FreeTDS};Server=127.0.0.1\\sqlexpress;Database=KOVA;ClientCharset=UTF-8;TDS_"
       "Version=7.4;Encryption=require;"},
  };
  // The database path is left empty because only the SQLite branch uses it.
  for (const Case& c : cases) EXPECT_EQ(OdbcConnectionString(c.ado, "sqlserver", ""), c.odbc);
  // An empty provider has to give the same string as "sqlserver".
  EXPECT_EQ(OdbcConnectionString("Provider=SQLOLEDB;Server=x;Database=KOVA;", "", ""),
            OdbcConnectionString("Provider=SQLOLEDB;Server=x;Database=KOVA;", "sqlserver", ""));
}

// FreeTDS takes trusted authorities only from its configuration file, so with a CA file the
// server moves from the connection string into a section of the program's own configuration.
TEST(OdbcConnectionStringTest, WithTrustedAuthoritiesTheServerIsNamedByTheProgramsOwnSection) {
  // `section` holds just the lines that vary with the server; the rest of the configuration is the
  // same in each case.
  struct Case {
    const char *server, *section;
  } cases[] = {
      {"db.example.com,1533", "\thost = db.example.com\n\tport = 1533\n"},
      {".\\sqlexpress", "\thost = 127.0.0.1\n\tinstance = sqlexpress\n"},
      {"tcp:10.0.0.5, 1433", "\thost = 10.0.0.5\n\tport = 1433\n"},
      {"dbhost", "\thost = dbhost\n"},
  };
  for (const Case& c : cases) {
    const std::string ado =
        std::string("Provider=SQLOLEDB;Server=") + c.server + ";Database=KOVA;Uid=web;Pwd=pw;";
    // The expected string is the same for all servers: with a CA file, ServerName takes the place
    // of Server and Port, and the address appears only in the configuration text.
    EXPECT_EQ(OdbcConnectionString(ado, "sqlserver", "", true, "/etc/fm/ca.pem"),
              "Driver={FreeTDS};ServerName=flyermill-catalog;Database=KOVA;UID=web;PWD=pw;"
              "ClientCharset=UTF-8;TDS_Version=7.4;Encryption=require;")
        << c.server;
    // Only the server is taken from the ADO string here, so the user and password do not reach the
    // configuration text.
    EXPECT_EQ(FreeTdsConfText(ado, "/etc/fm/ca.pem"),
              std::string("[flyermill-catalog]\n") + c.section +
                  "\ttds version = 7.4\n\tencryption = require\n\tca file = /etc/fm/ca.pem\n"
                  "\tcheck certificate hostname = yes\n")
        << c.server;
  }
}

// Server, user and password are dropped, as the file is found from path and database name alone.
// The path is joined as given, so it must end in a slash.
TEST(OdbcConnectionStringTest, SqliteOpensTheCatalogFileWithoutCreatingIt) {
  EXPECT_EQ(
      OdbcConnectionString("Provider=SQLOLEDB;Server=.\\sqlexpress;Database=KOVA;Uid=u;Pwd=p;",
                           "sqlite", "/srv/fm/db/"),
      "Driver={SQLite3};Database=/srv/fm/db/KOVA.db;NoCreat=1;");
  // The ";" in the folder name forces braces around the whole path, and the provider name matches
  // in any letter case.
  EXPECT_EQ(OdbcConnectionString("Provider=SQLOLEDB;Server=;Database=KOVA;", "SQLite", "/a;b/"),
            "Driver={SQLite3};Database={/a;b/KOVA.db};NoCreat=1;");
}

}  // namespace
}  // namespace fm

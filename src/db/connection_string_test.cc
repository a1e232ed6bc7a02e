#include "db/connection_string.h"

#include <gtest/gtest.h>

namespace fm {
namespace {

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
  for (const Case& c : cases) EXPECT_EQ(OdbcConnectionString(c.ado, "sqlserver", ""), c.odbc);
  EXPECT_EQ(OdbcConnectionString("Provider=SQLOLEDB;Server=x;Database=KOVA;", "", ""),
            OdbcConnectionString("Provider=SQLOLEDB;Server=x;Database=KOVA;", "sqlserver", ""));
}

TEST(OdbcConnectionStringTest, SqliteOpensTheCatalogFileWithoutCreatingIt) {
  EXPECT_EQ(
      OdbcConnectionString("Provider=SQLOLEDB;Server=.\\sqlexpress;Database=KOVA;Uid=u;Pwd=p;",
                           "sqlite", "/srv/fm/db/"),
      "Driver={SQLite3};Database=/srv/fm/db/KOVA.db;NoCreat=1;");
  EXPECT_EQ(OdbcConnectionString("Provider=SQLOLEDB;Server=;Database=KOVA;", "SQLite", "/a;b/"),
            "Driver={SQLite3};Database={/a;b/KOVA.db};NoCreat=1;");
}

}  // namespace
}  // namespace fm

#include "db/provider.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "base/run_error.h"
#include "config/settings.h"
#include "db/connection.h"
#include "db/test_catalog.h"

namespace fm {
namespace {

ConnectionHandle Open(const std::string& catalog = "KOVA") {
  ConnectionHandle conn = std::make_unique<Connection>();
  conn->Open(ConnectionString(catalog, "", "", ""));
  return conn;
}

std::unique_ptr<Recordset> Select(Connection& conn, const std::string& sql,
                                  std::vector<Parameter> params = {}) {
  Command cmd;
  cmd.CommandText = sql;
  cmd.ActiveConnection = &conn;
  for (auto& p : params) cmd.Parameters.Append(p);
  return cmd.Execute();
}

Parameter IntParam(int32_t v) {
  Parameter p;
  p.Type = adInteger;
  p.Value = DbValue(v);
  return p;
}

TEST(ProviderTest, ColumnsReadAsTheirCatalogTypes) {
  TestCatalog catalog;
  ConnectionHandle conn = Open();
  auto rs = Select(*conn, "SELECT * FROM property WHERE XLid=?", {IntParam(98765)});
  ASSERT_FALSE(rs->Eof());
  const FieldList& f = rs->Fields();
  EXPECT_EQ(f.Item("XLid").Value, DbValue(int32_t{98765}));
  EXPECT_EQ(f.Item("prop_id").Value, DbValue("A123"));
  EXPECT_EQ(f.Item("sale_price").Value, DbValue(DbCurrency{12345670000}));
  EXPECT_EQ(f.Item("for_rent").Value, DbValue(false));
  EXPECT_EQ(f.Item("bedrooms").Value, DbValue(int32_t{3}));
  EXPECT_EQ(f.Item("baths_total").Value.Text(), "2");
  EXPECT_EQ(f.Item("zip_code").Value, DbValue("62704"));
  EXPECT_TRUE(f.Item("unit_number").Value.IsNull());
  EXPECT_TRUE(f.Item("SHOWCASE_BANNER").Value.IsNull());  // names match in any letter case
  EXPECT_EQ(f.Item(0).Name, "XLid");
  EXPECT_THROW(f.Item("no_such_column"), RunError);
  EXPECT_THROW(f.Item(f.Count()), RunError);
}

TEST(ProviderTest, TextsCrossAsWindows1252BothWays) {
  TestCatalog catalog;
  ConnectionHandle conn = Open();
  auto rs = Select(*conn, "SELECT contact_name FROM property WHERE XLid=1001");
  EXPECT_EQ(rs->Fields().Item(0).Value, DbValue("Ren\xE9"
                                                "e Dupr\xE9"));
  Parameter name;
  name.Type = adVarChar;
  name.Size = 20;
  name.Value = DbValue(
      "Ren\xE9"
      "e Dupr\xE9");  // matched as UTF-8 text by the catalog
  rs = Select(*conn, "SELECT XLid FROM property WHERE contact_name=?", {name});
  ASSERT_FALSE(rs->Eof());
  EXPECT_EQ(rs->Fields().Item(0).Value, DbValue(int32_t{1001}));
}

TEST(ProviderTest, ParametersOfEveryKindBind) {
  TestCatalog catalog(
      "CREATE TABLE t (i INT, d FLOAT, b BIT, s VARCHAR(10) COLLATE NOCASE, dt DATETIME);"
      "INSERT INTO t VALUES (5, 2.5, 1, 'x', '2014-04-02 21:45:15');");
  ConnectionHandle conn = Open();
  auto param = [](int32_t type, DbValue v) {
    Parameter p;
    p.Type = type;
    p.Value = std::move(v);
    return p;
  };
  struct Case {
    const char* sql;
    Parameter p;
    bool found;
  } cases[] = {
      {"SELECT 1 FROM t WHERE i=?", param(adInteger, DbValue(int32_t{5})), true},
      {"SELECT 1 FROM t WHERE i=?", param(adSmallInt, DbValue(int16_t{5})), true},
      {"SELECT 1 FROM t WHERE i=?", param(adInteger, DbValue("5")), true},  // a numeric text
      {"SELECT 1 FROM t WHERE i=?", param(adInteger, DbValue(5.0)), true},
      {"SELECT 1 FROM t WHERE i=?", param(adInteger, DbValue(int32_t{6})), false},
      {"SELECT 1 FROM t WHERE d=?", param(adDouble, DbValue(2.5)), true},
      {"SELECT 1 FROM t WHERE b=?", param(adBoolean, DbValue(true)), true},
      {"SELECT 1 FROM t WHERE b=?", param(adBoolean, DbValue(int32_t{5})), true},
      {"SELECT 1 FROM t WHERE b=?", param(adBoolean, DbValue("False")), false},
      {"SELECT 1 FROM t WHERE s=?", param(adVarChar, DbValue("X")), true},
      {"SELECT 1 FROM t WHERE ? IS NULL", param(adInteger, DbValue::Null()), true},
      {"SELECT 1 FROM t WHERE i=?", param(adInteger, DbValue::Null()), false},
  };
  for (const Case& c : cases) {
    auto rs = Select(*conn, c.sql, {c.p});
    EXPECT_EQ(!rs->Eof(), c.found) << c.sql << " " << c.p.Value.Text();
  }
  auto rs = Select(*conn, "SELECT dt FROM t");
  EXPECT_EQ(rs->Fields().Item(0).Value, DbValue(MakeDate({2014, 4, 2, 21, 45, 15})));
}

TEST(ProviderTest, FailuresCarryTheDriversNumberAndText) {
  TestCatalog catalog;
  ConnectionHandle conn = Open();
  try {
    Select(*conn, "SELECT no_such_col FROM property");
    FAIL();
  } catch (const RunError& e) {
    EXPECT_EQ(e.number(), 1);
    EXPECT_NE(e.description().find("no such column: no_such_col"), std::string::npos)
        << e.description();
  }
  // The connection stays usable after a failed statement.
  EXPECT_FALSE(Select(*conn, "SELECT XLid FROM property")->Eof());
  // A command without a connection, or with a closed one.
  Command cmd;
  cmd.CommandText = "SELECT 1";
  try {
    cmd.Execute();
    FAIL();
  } catch (const RunError& e) {
    EXPECT_EQ(e.number(), adErrInvalidConnection);
  }
  conn->Close();
  cmd.ActiveConnection = conn.get();
  EXPECT_THROW(cmd.Execute(), RunError);
  EXPECT_THROW(conn->Close(), RunError);
}

TEST(ProviderTest, MissingCatalogFileFailsTheOpenAndIsNotCreated) {
  TestCatalog catalog;
  Connection conn;
  try {
    conn.Open(ConnectionString("ELSEWHERE", "", "", ""));
    FAIL();
  } catch (const RunError& e) {
    EXPECT_EQ(e.number(), 14);  // SQLite's "unable to open"
  }
  EXPECT_EQ(conn.State(), adStateClosed);
  EXPECT_NE(access((catalog.folder() + "ELSEWHERE.db").c_str(), F_OK), 0);
}

TEST(ProviderTest, PooledConnectionsNoticeAReplacedCatalogFile) {
  TestCatalog catalog;
  auto city = [] {
    ConnectionHandle conn = Open();
    return Select(*conn, "SELECT city FROM property WHERE XLid=98765")->Fields().Item(0).Value;
  };
  EXPECT_EQ(city(), DbValue("Springfield"));
  // A new catalog file renamed over the old one, as a deployment would do it.
  TestCatalog other("UPDATE property SET city='Shelbyville';", "NEW");
  Config().DatabasePath = catalog.folder();
  ASSERT_EQ(rename((other.folder() + "NEW.db").c_str(), (catalog.folder() + "KOVA.db").c_str()), 0);
  EXPECT_EQ(city(), DbValue("Shelbyville"));
}

TEST(SqliteDialectTest, RewritesOnlyTopAndNolock) {
  struct Case {
    const char *in, *out;
  } cases[] = {
      {"SELECT TOP 1 XLid FROM property WHERE (agent_activate=1 OR agent_assure=1) AND XLid=?",
       "SELECT XLid FROM property WHERE (agent_activate=1 OR agent_assure=1) AND XLid=? LIMIT 1"},
      {"SELECT state,city FROM property (NOLOCK) WHERE XLid=?",
       "SELECT state,city FROM property WHERE XLid=?"},
      {"select top 5 a from t with (nolock) where b=?", "select a from t where b=? LIMIT 5"},
      {"SELECT TOP 2 a FROM t (NOLOCK);", "SELECT a FROM t LIMIT 2;"},
      {"SELECT a FROM t WHERE s='(NOLOCK)' AND u='TOP 1'",
       "SELECT a FROM t WHERE s='(NOLOCK)' AND u='TOP 1'"},
      {"SELECT [top] FROM t", "SELECT [top] FROM t"},
      {"SELECT topping FROM t", "SELECT topping FROM t"},
      {"SELECT network_alias FROM network_coverage nc INNER JOIN property p ON "
       "nc.network_name=p.network WHERE network_alias IS NOT NULL AND XLid=?",
       "SELECT network_alias FROM network_coverage nc INNER JOIN property p ON "
       "nc.network_name=p.network WHERE network_alias IS NOT NULL AND XLid=?"},
  };
  for (const Case& c : cases) EXPECT_EQ(SqliteDialect(c.in), c.out) << c.in;
}

TEST(OdbcConnectionStringTest, TranslatesServerFormsForFreeTds) {
  struct Case {
    const char *ado, *odbc;
  } cases[] = {
      {"Provider=SQLOLEDB;Server=.\\sqlexpress;Database=KOVA;",
       "Driver={FreeTDS};Server=127.0.0.1\\sqlexpress;Database=KOVA;ClientCharset=WINDOWS-1252;TDS_"
       "Version=7.4;Encryption=require;"},
      {"Provider=SQLOLEDB;Server=(local)\\SQLEXPRESS;Database=KOVA;Uid=web;Pwd=pw;",
       "Driver={FreeTDS};Server=127.0.0.1\\SQLEXPRESS;Database=KOVA;UID=web;PWD=pw;"
       "ClientCharset=WINDOWS-1252;TDS_Version=7.4;Encryption=require;"},
      {"Provider=SQLOLEDB;Server=db.example.com,1533;Database=KOVA;Uid=web;",
       "Driver={FreeTDS};Server=db.example.com;Port=1533;Database=KOVA;UID=web;"
       "ClientCharset=WINDOWS-1252;TDS_Version=7.4;Encryption=require;"},
      {"Provider=SQLOLEDB;Server=tcp:10.0.0.5, 1433;Database=KOVA;",
       "Driver={FreeTDS};Server=10.0.0.5;Port=1433;Database=KOVA;ClientCharset=WINDOWS-1252;TDS_"
       "Version=7.4;Encryption=require;"},
      {"Provider=SQLOLEDB;Server=dbhost;Database=KOVA;Pwd=a}b{c=d;",
       "Driver={FreeTDS};Server=dbhost;Database=KOVA;PWD={a}}b{c=d};ClientCharset=WINDOWS-1252;TDS_"
       "Version=7.4;Encryption=require;"},
      {"Provider=SQLOLEDB;Server=;Database=KOVA;",
       "Driver={FreeTDS};Server=127.0.0.1\\sqlexpress;Database=KOVA;ClientCharset=WINDOWS-1252;TDS_"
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

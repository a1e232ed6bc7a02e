// Test support: a fresh program folder with the sample catalog built into KOVA.db by the sqlite3
// tool, settings pointing at it (SQLite provider) and a request's catalog session over them. The
// logs go to the same folder. Each fixture gets its own folder.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "config/settings.h"
#include "db/catalog_clock.h"
#include "db/connection.h"
#include "testing/temp_folder.h"

namespace fm {

class TestCatalog {
 public:
  // Builds `catalog`.db from sample/catalog.sql plus `extraSql` (run after it).
  explicit TestCatalog(const std::string& extraSql = "", const std::string& catalog = "KOVA");
  ~TestCatalog();

  const std::string& folder() const { return folder_; }  // ends in "/"
  // The settings of the test's program folder; a test may change them (the session reads them
  // as they are when it asks).
  Settings& settings() { return settings_; }
  // The catalog of one request over settings(); NewSession starts another (a fresh allowance).
  // A test's sessions try an open 3 times, 1 ms apart, unless the test sets their retry.
  CatalogSession& session() { return *session_; }
  void NewSession();
  // Runs SQL on the catalog file with the sqlite3 tool.
  void Sql(const std::string& sql) const;
  // The lines of the database log (without CR LF), or none.
  std::vector<std::string> LogLines() const;
  std::string LogText() const;
  void ClearLog() const;

 private:
  TempFolder temp_{"fm-db"};
  std::string folder_;
  std::string file_;
  Settings settings_;
  std::optional<CatalogSession> session_;
};

// Rows of the catalog saved once, so that each case of a table test starts from them again.
class SavedRows {
 public:
  // Saves the rows of `table` that `where` (an SQL condition) picks; all rows when it is empty.
  SavedRows(const TestCatalog& catalog, std::string table, std::string where = "");
  // Puts the saved rows back in place of what became of them.
  void Restore() const;
  // Restore, then "UPDATE <table> SET <set>" on those rows.
  void Update(const std::string& set) const;

 private:
  std::string RestoreSql() const;
  std::string WhereClause() const;

  const TestCatalog& catalog_;
  std::string table_;
  std::string where_;
};

// The message part of a database log line (after the date and process id).
std::string LogMessage(const std::string& line);

// An open connection to `catalog` of the test catalog's folder, straight through the provider.
ConnectionHandle OpenTestConnection(CatalogSession& session, const std::string& catalog = "KOVA");

// Runs `sql` on `conn` with `params` bound to its "?" marks in order.
std::unique_ptr<Recordset> SelectForTest(Connection& conn, const std::string& sql,
                                         std::vector<Parameter> params = {});

}  // namespace fm

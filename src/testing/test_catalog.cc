/*
 * Builds a SQLite catalog by feeding SQL scripts to the sqlite3 command-line tool, then points the
 * settings, the log place and a session at the same temporary folder. Later changes to the data go
 * through that tool too, each in a process of its own. SavedRows uses this path to copy rows into
 * a side table and put them back before a case. The remaining functions read the database log and
 * run queries through the program's own connection classes.
 */
#include "testing/test_catalog.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <utility>

#include "base/files.h"
#include "config/error_log.h"
#include "db/catalog_clock.h"
#include "db/connection.h"
#include "db/db_log.h"
#include "testing/test_files.h"

namespace fm {

namespace {

// With -bail the tool stops at the first failing statement and exits non-zero, so a bad script
// throws here.
void RunSqlite(const std::string& file, const std::string& sql_file) {
  std::string command = "sqlite3 -bail '" + file + "' < '" + sql_file + "'";
  if (std::system(command.c_str()) != 0) throw std::runtime_error("sqlite3 failed: " + command);
}

}  // namespace

TestCatalog::TestCatalog(const std::string& extraSql, const std::string& catalog) {
  folder_ = temp_.path();
  file_ = folder_ + catalog + ".db";
  RunSqlite(file_, SourceDir() + "/sample/catalog.sql");
  if (!extraSql.empty()) Sql(extraSql);
  Settings& s = settings_;
  s.AppPath = folder_;
  s.ProgramName = "flyermill";
  s.DatabasePath = folder_;
  s.DbProvider = "sqlite";
  s.SiteHost = "example.com";
  s.DbPassword = "";
  DropPooledConnections();
  SetLogPlace(folder_, "flyermill");
  NewSession();
}

// The body runs before the members are destroyed, so the drop comes before temp_ deletes the
// folder.
TestCatalog::~TestCatalog() { DropPooledConnections(); }

void TestCatalog::NewSession() {
  session_.emplace(settings_);
  session_->retry = {3, 1};
}

void TestCatalog::Sql(const std::string& sql) const {
  const std::string sql_file = folder_ + "extra.sql";
  std::ofstream(sql_file) << "PRAGMA synchronous=OFF;\n" << sql << "\n";
  RunSqlite(file_, sql_file);
}

SavedRows::SavedRows(const TestCatalog& catalog, std::string table, std::string where)
    : catalog_(catalog), table_(std::move(table)), where_(std::move(where)) {
  // CREATE TABLE fails when the side table exists, so a catalog takes one SavedRows per table.
  catalog_.Sql("CREATE TABLE saved_" + table_ + " AS SELECT * FROM " + table_ + WhereClause() +
               ";");
}

std::string SavedRows::WhereClause() const { return where_.empty() ? "" : " WHERE " + where_; }

// The DELETE finds the rows by the saved condition, so a case must not change the columns that
// condition tests.
std::string SavedRows::RestoreSql() const {
  return "DELETE FROM " + table_ + WhereClause() + "; INSERT INTO " + table_ +
         " SELECT * FROM saved_" + table_ + ";";
}

void SavedRows::Restore() const { catalog_.Sql(RestoreSql()); }

void SavedRows::Update(const std::string& set) const {
  catalog_.Sql(RestoreSql() + "UPDATE " + table_ + " SET " + set + WhereClause() + ";");
}

std::string TestCatalog::LogText() const {
  std::string text;
  ReadWholeFile(DbLogFile(), &text);
  return text;
}

std::vector<std::string> TestCatalog::LogLines() const {
  std::vector<std::string> lines;
  std::string text = LogText();
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find("\r\n", start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    // Skips the CR LF, so "a\r\nb\r\n" gives "a" and "b" with no empty last line.
    start = end + 2;
  }
  return lines;
}

void TestCatalog::ClearLog() const { unlink(DbLogFile().c_str()); }

// Cuts after the second tab: "d\tp\tm" gives "m". Later tabs stay in the message, and a line with
// fewer than two tabs comes back whole.
std::string LogMessage(const std::string& line) {
  size_t first = line.find('\t');
  if (first == std::string::npos) return line;
  size_t second = line.find('\t', first + 1);
  return second == std::string::npos ? line : line.substr(second + 1);
}

ConnectionHandle OpenTestConnection(CatalogSession& session, const std::string& catalog) {
  ConnectionHandle conn = std::make_unique<Connection>(session);
  conn->Open(ConnectionString(catalog, "", "", ""));
  return conn;
}

std::unique_ptr<Recordset> SelectForTest(Connection& conn, const std::string& sql,
                                         std::vector<Parameter> params) {
  Command cmd;
  cmd.CommandText = sql;
  cmd.ActiveConnection = &conn;
  for (auto& p : params) cmd.Parameters.Append(p);
  return cmd.Execute();
}

}  // namespace fm

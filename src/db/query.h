// Parameterised queries on an open connection: whether a row exists, the first column of the
// first row, or all columns of the first row. "?" marks in the SQL text are bound by position to
// the triples' values, never pasted into the text. A failure writes one database log line and
// gives the query's empty answer; it never reaches the caller.
//
// For panels that read several fields of one row and let a failure end the drawing, QueryFirstRow
// runs one query and keeps the first row, readable by column name or index:
//
//   ConnectionHandle conn;
//   OpenMainDatabase(conn, "KOVA", adModeRead);
//   FirstRow row = QueryFirstRow(conn, kFactsSql, {{adInteger, 0, DbValue(xlid)}});
//   CloseConnection(conn);
//   if (row.found()) { DbValue price = row["sale_price"]; ... }
//
// Everything it acquires is released before it returns, and the connection closes itself if an
// exception leaves the scope first.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "db/connection.h"
#include "db/db_value.h"

namespace fm {

// A parameter: ADO type code (ParamNullableFlag may be added; 0 means absent), size (the largest
// length of a text, 0 otherwise) and value.
struct ParamTriple {
  int32_t type = 0;
  int16_t size = 0;
  DbValue value = DbValue(int16_t{0});
};

// Appends one input parameter named "@" + the number of parameters already on the command, after
// FixParamValue; a decimal parameter gets precision 9 and scale 6.
void AddCmdParameter(Command& cmd, int32_t type, int16_t size, const DbValue& value);

// A boolean, or Empty after a failure. Tag "[dbRecordExists_Cmd]".
DbValue dbRecordExists_Cmd(const ConnectionHandle& conn, const std::string& sql,
                           const ParamTriple& p1, const ParamTriple& p2, const ParamTriple& p3,
                           const ParamTriple& p4, const ParamTriple& p5);
// Field 0 of the first row as read (Null stays Null); "" when there is no row; Empty after a
// failure. Tag "[dbSingleValue_Cmd]".
DbValue dbSingleValue_Cmd(const ConnectionHandle& conn, const std::string& sql,
                          const ParamTriple& p1, const ParamTriple& p2, const ParamTriple& p3,
                          const ParamTriple& p4, const ParamTriple& p5);
// Every field of the first row in SELECT order; no elements when there is no row or after a
// failure. Tag "[err_dbMultiValueSingleRecord_Cmd]".
std::vector<DbValue> dbMultiValueSingleRecord_Cmd(const ConnectionHandle& conn,
                                                  const std::string& sql, const ParamTriple& p1,
                                                  const ParamTriple& p2, const ParamTriple& p3,
                                                  const ParamTriple& p4, const ParamTriple& p5);

// The one- and three-triple forms; the missing triples are absent (type 0, size 0, value 0).
DbValue dbRecordExists_Cmd1(const ConnectionHandle& conn, const std::string& sql,
                            const ParamTriple& p1);
DbValue dbRecordExists_Cmd3(const ConnectionHandle& conn, const std::string& sql,
                            const ParamTriple& p1, const ParamTriple& p2, const ParamTriple& p3);
DbValue dbSingleValue_Cmd1(const ConnectionHandle& conn, const std::string& sql,
                           const ParamTriple& p1);
DbValue dbSingleValue_Cmd3(const ConnectionHandle& conn, const std::string& sql,
                           const ParamTriple& p1, const ParamTriple& p2, const ParamTriple& p3);
std::vector<DbValue> dbMultiValueSingleRecord_Cmd1(const ConnectionHandle& conn,
                                                   const std::string& sql, const ParamTriple& p1);
std::vector<DbValue> dbMultiValueSingleRecord_Cmd3(const ConnectionHandle& conn,
                                                   const std::string& sql, const ParamTriple& p1,
                                                   const ParamTriple& p2, const ParamTriple& p3);

// The first row of one query: its fields by column name (any letter case) or by index from 0.
class FirstRow {
 public:
  bool found() const { return found_; }
  int32_t count() const { return static_cast<int32_t>(fields_.size()); }
  // Throws RunError 3021 when there is no row, 3265 for an unknown name or index.
  const DbValue& operator[](std::string_view name) const;
  const DbValue& operator[](int32_t index) const;
  const std::vector<Field>& fields() const { return fields_; }

 private:
  friend FirstRow QueryFirstRow(const ConnectionHandle&, const std::string&,
                                std::initializer_list<ParamTriple>);
  bool found_ = false;
  std::vector<Field> fields_;
};

// Runs `sql` with the parameters (absent triples skipped, values coerced by AddCmdParameter) on
// the open connection and keeps the first row. A failure (an empty or closed connection, a
// refused SQL text, a lost server) throws RunError with the provider's number and text, after
// releasing the command and recordset; nothing is logged here.
FirstRow QueryFirstRow(const ConnectionHandle& conn, const std::string& sql,
                       std::initializer_list<ParamTriple> params);

}  // namespace fm

// Internal to src/db: a command's parameters bound to the "?" marks of an ODBC statement. The C
// type follows the value's kind and the SQL type the ADO type code, so that a numeric text sent
// as an integer parameter is converted by the driver, as ADO does.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <cstdint>
#include <string>
#include <vector>

#include "db/odbc_env.h"
#include "db/provider.h"

namespace fm {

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

// The ODBC SQL type of an ADO type code; 0 for a code that leaves it to the value's kind.
SQLSMALLINT SqlTypeOf(int32_t type);

// Fills `b` from a parameter; texts go to the SQLite driver as UTF-8.
void Prepare(const Parameter& p, bool sqlite, Bound* b);

// Binds each of `bound` to the mark of its position, from 1, on a prepared statement.
void BindAll(const Statement& st, std::vector<Bound>& bound);

}  // namespace fm

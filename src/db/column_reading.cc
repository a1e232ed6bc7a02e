/*
 * Turns the first row of an executed ODBC statement into named, typed fields. Each column is first
 * described, giving its name, SQL type and driver type name; a single fetch then decides whether
 * there is a row, and only then are the values converted. The type name is consulted before the
 * SQL type, so money is caught ahead of the general number cases. Fixed-size types are read
 * straight into C variables, while money, decimals, big integers and texts arrive as characters,
 * and a database NULL becomes a null DbValue on either path.
 */
#include "db/column_reading.h"

#include <sqlext.h>

#include <cstdint>

#include "base/numeric.h"
#include "base/text.h"
#include "base/vbdate.h"

namespace fm {

namespace {

// Reads a column as characters, however long. Returns false for NULL.
bool ReadChars(const Statement& st, SQLUSMALLINT column, std::string* out) {
  // Each call hands over the next piece, at most 511 bytes as the driver ends each with a zero
  // byte. `ind` is the length still unread before the call, so 1200 bytes come as 511, 511 and 178
  // with `ind` at 1200, 689 and 178. An empty text returns true with `out` empty, which keeps it
  // apart from NULL.
  out->clear();
  char buffer[512];
  for (;;) {
    SQLLEN ind = 0;
    SQLRETURN rc = SQLGetData(st.get(), column, SQL_C_CHAR, buffer, sizeof(buffer), &ind);
    if (rc == SQL_NO_DATA) return true;
    st.Check(rc, "SQLGetData");
    if (ind == SQL_NULL_DATA) return false;
    // SQL_NO_TOTAL is negative, so it has to be caught here before the cast to size_t.
    size_t got = (ind == SQL_NO_TOTAL || ind >= static_cast<SQLLEN>(sizeof(buffer)))
                     ? sizeof(buffer) - 1
                     : static_cast<size_t>(ind);
    out->append(buffer, got);
    if (rc == SQL_SUCCESS) return true;
  }
}

// `T` must be the C type that `c_type` names, since the driver writes through `out` by that type.
// False means NULL.
template <typename T>
bool ReadFixed(const Statement& st, SQLUSMALLINT column, SQLSMALLINT c_type, T* out) {
  SQLLEN ind = 0;
  st.Check(SQLGetData(st.get(), column, c_type, out, sizeof(T), &ind), "SQLGetData");
  return ind != SQL_NULL_DATA;
}

// Lower case, so that it can be compared with the literals in ReadColumn. A driver that gives no
// name yields "", and the column is then read by its SQL type alone.
std::string TypeName(SQLHSTMT stmt, SQLUSMALLINT column) {
  SQLCHAR name[64] = {0};
  SQLSMALLINT len = 0;
  if (!SQL_SUCCEEDED(
          SQLColAttribute(stmt, column, SQL_DESC_TYPE_NAME, name, sizeof(name), &len, nullptr)))
    return "";
  return LCase(reinterpret_cast<char*>(name));
}

// One column of the current row, read once, as the DbValue its column type gives.
DbValue ReadColumn(const Statement& st, SQLUSMALLINT column, SQLSMALLINT sql_type,
                   const std::string& type_name, bool sqlite) {
  auto from_text = [&](auto convert) -> DbValue {
    std::string text;
    if (!ReadChars(st, column, &text)) return DbValue::Null();
    return convert(text);
  };
  auto number_text = [](const std::string& t) {
    double v = 0;
    return ReadsAsNumber(t, &v) ? v : NumericValue(t);
  };
  // Tested ahead of the switch, which knows only SQL types and would not make a currency of it.
  if (type_name == "money" || type_name == "smallmoney") {
    return from_text(
        [&](const std::string& t) { return DbValue(DbCurrency::FromDouble(number_text(t))); });
  }
  switch (sql_type) {
    case SQL_SMALLINT: {
      int16_t v = 0;
      return ReadFixed(st, column, SQL_C_SSHORT, &v) ? DbValue(v) : DbValue::Null();
    }
    case SQL_INTEGER: {
      int32_t v = 0;
      return ReadFixed(st, column, SQL_C_SLONG, &v) ? DbValue(v) : DbValue::Null();
    }
    case SQL_TINYINT: {
      uint8_t v = 0;
      return ReadFixed(st, column, SQL_C_UTINYINT, &v) ? DbValue(v) : DbValue::Null();
    }
    case SQL_BIT: {
      unsigned char v = 0;
      return ReadFixed(st, column, SQL_C_BIT, &v) ? DbValue(v != 0) : DbValue::Null();
    }
    case SQL_REAL: {
      float v = 0;
      return ReadFixed(st, column, SQL_C_FLOAT, &v) ? DbValue(v) : DbValue::Null();
    }
    case SQL_FLOAT:
    case SQL_DOUBLE: {
      double v = 0;
      return ReadFixed(st, column, SQL_C_DOUBLE, &v) ? DbValue(v) : DbValue::Null();
    }
    case SQL_BIGINT:
    case SQL_DECIMAL:
    case SQL_NUMERIC:
      return from_text([&](const std::string& t) { return DbValue(DbDecimal{number_text(t)}); });
    case SQL_TYPE_DATE:
    case SQL_TYPE_TIME:
    case SQL_TYPE_TIMESTAMP:
    case SQL_DATE:
    case SQL_TIMESTAMP: {
      SQL_TIMESTAMP_STRUCT ts{};
      if (!ReadFixed(st, column, SQL_C_TYPE_TIMESTAMP, &ts)) return DbValue::Null();
      // ODBC fills in the current date when a time is read as a timestamp. Day zero of VB dates
      // replaces it, so 14:30 reads as 1899-12-30 14:30 whatever the day.
      if (sql_type == SQL_TYPE_TIME) ts.year = 1899, ts.month = 12, ts.day = 30;
      return DbValue(MakeDate(DateParts{ts.year, ts.month, ts.day, ts.hour, ts.minute, ts.second}));
    }
    default:
      return from_text([&](const std::string& t) { return DbValue(t); });
  }
}

}  // namespace

std::vector<Field> ReadFirstRow(const Statement& st, bool sqlite, bool* eof) {
  SQLSMALLINT columns = 0;
  st.Check(SQLNumResultCols(st.get(), &columns), "SQLNumResultCols");
  std::vector<Field> fields(static_cast<size_t>(columns));
  std::vector<SQLSMALLINT> types(fields.size());
  std::vector<std::string> type_names(fields.size());
  // ODBC counts columns from 1, the vectors from 0.
  for (SQLUSMALLINT i = 1; i <= static_cast<SQLUSMALLINT>(columns); ++i) {
    SQLCHAR name[256] = {0};
    SQLSMALLINT name_len = 0, type = 0, digits = 0, nullable = 0;
    SQLULEN size = 0;
    st.Check(SQLDescribeCol(st.get(), i, name, sizeof(name), &name_len, &type, &size, &digits,
                            &nullable),
             "SQLDescribeCol");
    std::string n(reinterpret_cast<char*>(name));
    fields[i - 1].Name = n;
    types[i - 1] = type;
    type_names[i - 1] = TypeName(st.get(), i);
  }
  *eof = true;
  // A statement without result columns has no cursor to fetch from, so it ends here with `eof`
  // true and no fields.
  if (columns > 0) {
    SQLRETURN rc = SQLFetch(st.get());
    st.Check(rc, "SQLFetch");
    if (rc != SQL_NO_DATA) {
      *eof = false;
      // Ascending order matters: a driver may refuse SQLGetData for a column before one already
      // read.
      for (SQLUSMALLINT i = 1; i <= static_cast<SQLUSMALLINT>(columns); ++i)
        fields[i - 1].Value = ReadColumn(st, i, types[i - 1], type_names[i - 1], sqlite);
    }
  }
  return fields;
}

}  // namespace fm

/*
 * Turns ADO-style parameters into the buffers and type codes that SQLBindParameter takes. Prepare
 * fills one Bound per parameter, asking SqlTypeOf for the SQL type, and BindAll then hands the
 * whole vector to the statement. ODBC keeps the addresses and reads the values only when the
 * statement executes, so the vector must neither grow nor go away in between.
 */
#include "db/parameter_binding.h"

#include <algorithm>

#include "base/run_error.h"
#include "base/text.h"
#include "base/vbdate.h"

namespace fm {

SQLSMALLINT SqlTypeOf(int32_t type) {
  switch (type) {
    case adSmallInt:
      return SQL_SMALLINT;
    case adInteger:
      return SQL_INTEGER;
    case adSingle:
      return SQL_REAL;
    case adDouble:
      return SQL_DOUBLE;
    case adCurrency:
      return SQL_DECIMAL;
    case adDate:
    case adDBTimeStamp:
      return SQL_TYPE_TIMESTAMP;
    case adBoolean:
      return SQL_BIT;
    case adDecimal:
      return SQL_DECIMAL;
    case adNumeric:
      return SQL_NUMERIC;
    case adTinyInt:
    case adUnsignedTinyInt:
      return SQL_TINYINT;
    case adChar:
      return SQL_CHAR;
    case adVarChar:
      return SQL_VARCHAR;
    case adLongVarChar:
      return SQL_LONGVARCHAR;
    case adVarWChar:
      return SQL_WVARCHAR;
    case adLongVarWChar:
      return SQL_WLONGVARCHAR;
    default:
      return 0;  // taken from the value's kind
  }
}

// The value's kind picks the buffer and the C type, and supplies a SQL type where the type code
// gave 0; booleans and decimals are then adjusted, and the sizes come last because they depend on
// the final SQL type. A text "5" for adInteger leaves as SQL_C_CHAR with SQL_INTEGER. `data`
// points into `*b` itself, so a copied or moved Bound would still point at the old one.
void Prepare(const Parameter& p, bool sqlite, Bound* b) {
  const DbValue& v = p.Value;
  SQLSMALLINT sql_type = SqlTypeOf(p.Type);
  switch (v.kind()) {
    case DbValue::Kind::kEmpty:
    case DbValue::Kind::kNull:
      b->c_type = SQL_C_CHAR;
      b->indicator = SQL_NULL_DATA;
      // SQL_NULL_DATA marks the NULL, so the byte pointed at is not read as a value; it only keeps
      // the pointer from being null.
      b->data = &b->bit;
      if (!sql_type) sql_type = SQL_VARCHAR;
      break;
    case DbValue::Kind::kText:
      b->text = v.get<std::string>();
      b->c_type = SQL_C_CHAR;
      b->indicator = static_cast<SQLLEN>(b->text.size());
      b->data = b->text.data();
      b->buffer_length = b->indicator;
      if (!sql_type) sql_type = SQL_VARCHAR;
      break;
    case DbValue::Kind::kInt16:
    case DbValue::Kind::kInt32:
    case DbValue::Kind::kByte:
      // A 64-bit buffer holds all three integer kinds, so one C type serves them.
      b->integer = static_cast<int64_t>(v.Number());
      b->c_type = SQL_C_SBIGINT;
      b->data = &b->integer;
      if (!sql_type) sql_type = SQL_INTEGER;
      break;
    case DbValue::Kind::kBool:
      b->bit = v.get<bool>() ? 1 : 0;
      b->c_type = SQL_C_BIT;
      b->data = &b->bit;
      if (!sql_type) sql_type = SQL_BIT;
      break;
    case DbValue::Kind::kDate: {
      DateParts d = SplitDate(v.get<VbDate>());
      b->stamp.year = static_cast<SQLSMALLINT>(d.year);
      b->stamp.month = static_cast<SQLUSMALLINT>(d.month);
      b->stamp.day = static_cast<SQLUSMALLINT>(d.day);
      b->stamp.hour = static_cast<SQLUSMALLINT>(d.hour);
      b->stamp.minute = static_cast<SQLUSMALLINT>(d.minute);
      b->stamp.second = static_cast<SQLUSMALLINT>(d.second);
      b->c_type = SQL_C_TYPE_TIMESTAMP;
      b->data = &b->stamp;
      if (!sql_type) sql_type = SQL_TYPE_TIMESTAMP;
      break;
    }
    default:  // single, double, currency, decimal
      b->real = v.Number();
      b->c_type = SQL_C_DOUBLE;
      b->data = &b->real;
      if (!sql_type) sql_type = SQL_DOUBLE;
      break;
  }
  // A boolean parameter takes any value that reads as one (5 is true), as ADO converts it; drivers
  // refuse numbers other than 0 and 1 for a bit.
  if (p.Type == adBoolean && b->indicator != SQL_NULL_DATA && v.kind() != DbValue::Kind::kBool) {
    try {
      // Bool() throws before anything is assigned, so a text such as "maybe" keeps the complete
      // text binding made above.
      b->bit = v.Bool() ? 1 : 0;
      b->c_type = SQL_C_BIT;
      b->data = &b->bit;
      // A text has left its length in both fields ("False" left 5), and a bit has none.
      b->buffer_length = 0;
      b->indicator = 0;
    } catch (const RunError&) {
      // Not a boolean: left to the driver, which reports the mismatch.
    }
  }
  // Integers and texts bound to a decimal parameter travel as doubles; the driver converts.
  if (sql_type == SQL_DECIMAL || sql_type == SQL_NUMERIC) {
    // A number goes out as SQL_DOUBLE and needs no precision; a text or a NULL keeps the decimal
    // type and has to state one.
    if (b->indicator != SQL_NULL_DATA && b->c_type != SQL_C_CHAR) {
      sql_type = SQL_DOUBLE;
    } else {
      // Zero counts as not given: a currency text then gets 19 digits with 4 decimals, a decimal
      // one 19 with 6.
      b->column_size = p.Precision ? p.Precision : 19;
      b->digits = p.NumericScale ? p.NumericScale : (p.Type == adCurrency ? 4 : 6);
    }
  }
  b->sql_type = sql_type;
  if (sql_type == SQL_CHAR || sql_type == SQL_VARCHAR || sql_type == SQL_LONGVARCHAR ||
      sql_type == SQL_WVARCHAR || sql_type == SQL_WLONGVARCHAR) {
    // The largest of 1, the declared size and the byte length: "abc" with size 20 gives 20, "abcd"
    // with size 2 gives 4, and an empty text gives 1. A negative size is taken as 0 first, since
    // the unsigned cast would make it huge.
    b->column_size =
        std::max<SQLULEN>({1, static_cast<SQLULEN>(p.Size > 0 ? p.Size : 0), b->text.size()});
  } else if (sql_type == SQL_TYPE_TIMESTAMP) {
    // The length of "yyyy-mm-dd hh:mm:ss", without fractions of a second.
    b->column_size = 19;
  }
}

void BindAll(const Statement& st, std::vector<Bound>& bound) {
  for (size_t i = 0; i < bound.size(); ++i) {
    Bound& b = bound[i];
    st.Check(SQLBindParameter(st.get(), static_cast<SQLUSMALLINT>(i + 1), SQL_PARAM_INPUT, b.c_type,
                              b.sql_type, b.column_size, b.digits, b.data, b.buffer_length,
                              &b.indicator),
             "SQLBindParameter");
  }
}

}  // namespace fm

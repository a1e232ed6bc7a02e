/*
 * Converts a stored catalog value to text, a number, an integer or a boolean. Text and Number
 * switch on kind(), which is the variant's index, so the type each case gets must match that
 * position in Storage. Int32, Int64 and Bool build on Number, which passes texts to ReadsAsNumber
 * and so decides which of them are a type mismatch.
 */
#include "db/db_value.h"

#include <cmath>
#include <cstdlib>

#include "base/numeric.h"
#include "base/run_error.h"
#include "base/text.h"

namespace fm {

namespace {}  // namespace

DbCurrency DbCurrency::FromDouble(double v) {
  // A value past the currency's range (a SQLite column holds any real) is an overflow, not a
  // wrapped or clamped amount.
  return DbCurrency{CLngLng(v * 10000.0)};
}

bool DbValue::IsNumber() const {
  switch (kind()) {
    case Kind::kInt16:
    case Kind::kInt32:
    case Kind::kByte:
    case Kind::kSingle:
    case Kind::kDouble:
    case Kind::kCurrency:
    case Kind::kDecimal:
      return true;
    default:
      return false;
  }
}

std::string DbValue::Text() const {
  switch (kind()) {
    case Kind::kEmpty:
      return "";
    case Kind::kNull:
      // No break follows, because the raise does not return; the text case below is never entered
      // with a Null.
      RaiseRunError(kErrInvalidNull);
    case Kind::kText:
      return get<std::string>();
    case Kind::kInt16:
      return IntText(get<int16_t>());
    case Kind::kInt32:
      return IntText(get<int32_t>());
    case Kind::kByte:
      return IntText(get<uint8_t>());
    case Kind::kSingle:
      // A float carries about 7 digits: 0.1f shown with 15 would read 0.100000001490116.
      return NumberText(get<float>(), 7);
    case Kind::kDouble:
      return NumberText(get<double>(), 15);
    case Kind::kCurrency:
      return NumberText(get<DbCurrency>().value(), 15);
    case Kind::kDecimal:
      return NumberText(get<DbDecimal>().value, 15);
    case Kind::kBool:
      return get<bool>() ? "True" : "False";
    case Kind::kDate:
      return GeneralDate(get<VbDate>());
  }
  return "";
}

double DbValue::Number() const {
  switch (kind()) {
    case Kind::kEmpty:
      return 0;
    case Kind::kNull:
      RaiseRunError(kErrInvalidNull);
    case Kind::kText: {
      double v = 0;
      if (!ReadsAsNumber(get<std::string>(), &v)) RaiseRunError(kErrTypeMismatch);
      return v;
    }
    case Kind::kInt16:
      return get<int16_t>();
    case Kind::kInt32:
      return get<int32_t>();
    case Kind::kByte:
      return get<uint8_t>();
    case Kind::kSingle:
      return get<float>();
    case Kind::kDouble:
      return get<double>();
    case Kind::kCurrency:
      return get<DbCurrency>().value();
    case Kind::kDecimal:
      return get<DbDecimal>().value;
    case Kind::kBool:
      return get<bool>() ? -1 : 0;
    case Kind::kDate:
      return get<VbDate>().serial;
  }
  return 0;
}

int32_t DbValue::Int32() const { return CLng(Number()); }
int64_t DbValue::Int64() const { return CLngLng(Number()); }

bool DbValue::Bool() const {
  if (kind() == Kind::kText) {
    const std::string& t = get<std::string>();
    if (EqualsNoCase(Trim(t), "true")) return true;
    if (EqualsNoCase(Trim(t), "false")) return false;
  }
  // Other texts are judged as numbers, so "0" is false, "2" is true and "yes" raises the mismatch.
  return Number() != 0;
}

// Checks the grammar by hand before strtod, which alone would also take "inf", "nan", hexadecimal
// and a number followed by other characters.
bool ReadsAsNumber(std::string_view text, double* value) {
  size_t i = 0, n = text.size();
  while (i < n && text[i] == ' ') ++i;
  while (n > i && text[n - 1] == ' ') --n;
  if (i == n) return false;
  const size_t start = i;
  if (text[i] == '+' || text[i] == '-') ++i;
  size_t digits = 0;
  while (i < n && text[i] >= '0' && text[i] <= '9') ++i, ++digits;
  if (i < n && text[i] == '.') {
    ++i;
    while (i < n && text[i] >= '0' && text[i] <= '9') ++i, ++digits;
  }
  // Digits on both sides of the point count together, so "5." and ".5" pass while "." and "-"
  // fail.
  if (digits == 0) return false;
  if (i < n && (text[i] == 'e' || text[i] == 'E')) {
    size_t j = i + 1;
    if (j < n && (text[j] == '+' || text[j] == '-')) ++j;
    size_t exp_digits = 0;
    while (j < n && text[j] >= '0' && text[j] <= '9') ++j, ++exp_digits;
    // An exponent mark needs digits: "1e5" passes, "1e" and "1e+" do not.
    if (exp_digits == 0) return false;
    i = j;
  }
  if (i != n) return false;
  // strtod needs a terminating NUL, which a string_view does not promise.
  std::string copy(text.substr(start, n - start));
  *value = std::strtod(copy.c_str(), nullptr);
  // "1e999" fits the grammar but overflows to infinity, so it is refused; value has been
  // overwritten by then.
  return std::isfinite(*value);
}

}  // namespace fm

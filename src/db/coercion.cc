/*
 * Turns a loosely typed value into one that the declared parameter type can take. FixParamValue
 * drives it: it takes the nullable flag off the type, then by type code reads a number, bounds an
 * integer, reads a date, or cuts and escapes a text. A text without a number ends as 0, an
 * unreadable date or an integer out of range as Null. A parameter must be fixed before it is
 * appended to its command, because the count of parameters tells which "?" is its own.
 */
#include "db/coercion.h"

#include <cmath>
#include <cstdlib>

#include "base/numeric.h"
#include "base/run_error.h"
#include "base/text.h"
#include "base/vbdate.h"
#include "db/db_log.h"

namespace fm {

namespace {

// Exponents beyond this divide any double to 0 anyway.
constexpr int kLargestExponent = 400;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

double TextToDouble(const std::string& number) {
  if (number.empty()) return 0;
  return std::strtod(number.c_str(), nullptr);
}

// Scans from the left, skips what comes before the number and stops at the first character that
// cannot continue it. Whole words are tested first, so "yes" gives 1 but "yes 5" gives 5.
double ParseNumberText(const std::string& text) {
  if (text.empty()) return 0;
  const std::string lower = LCase(text);
  if (lower == "true" || lower == "t" || lower == "yes" || lower == "y") return 1;
  if (lower == "false" || lower == "f" || lower == "no" || lower == "n") return 0;
  // The scan would stop at a comma and read "1,234.5" as 1.
  if (text.find(',') != std::string::npos) return ParseNumberText(ReplaceAll(text, ",", ""));

  std::string number;
  // A minus counts only when it stands right before the first digit or fraction, as in "x-5"; in
  // "12-34" it ends the number.
  auto minus_rule = [&](size_t i) {
    if (number.empty() && i > 0 && text[i - 1] == '-') number = "-";
  };
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const unsigned char u = static_cast<unsigned char>(c);
    if (c == '-') {
      if (!number.empty()) break;
    } else if (c == '.') {
      if (number.find('.') != std::string::npos) break;
      if (!number.empty()) {
        number += '.';
      } else if (i + 1 < text.size() && IsDigit(text[i + 1])) {
        number = "0.";
      }
    } else if (IsDigit(c)) {
      minus_rule(i);
      number += c;
    } else if (c == 'E') {
      if (number.empty()) continue;
      int64_t k = 0;
      if (i + 2 < text.size() && text[i + 1] == '-') {
        for (size_t j = i + 2; j < text.size() && IsDigit(text[j]); ++j) {
          k = k * 10 + (text[j] - '0');
          if (k > kLargestExponent) k = kLargestExponent;
        }
      }
      double result = TextToDouble(number);
      if (k != 0) {
        result /= std::pow(10.0, static_cast<double>(k));
        // "1.5E-3" is 1.5 / 1000, rounded to eight decimals. From an exponent of 8 on, that
        // rounding could wipe out the number: 1E-9 would become 0.
        if (k < 8) result = RoundHalfEven(result * 1e8) / 1e8;
      }
      return result;
    } else if ((u == 0xBC || u == 0xBD || u == 0xBE) && number.find('.') == std::string::npos) {
      // These are the Latin-1 bytes for a quarter, a half and three quarters; "2" and a half make
      // "2.5", and nothing after the fraction is read.
      minus_rule(i);
      number += u == 0xBC ? ".25" : u == 0xBD ? ".5" : ".75";
      break;
    } else {
      if (!number.empty()) break;
    }
  }
  return TextToDouble(number);
}

// Empty counts as numeric, so a range-checked integer type leaves it to CheckRange, which gives
// Null, instead of reading it as 0.
bool IsNumericValue(const DbValue& v) {
  if (v.IsNumber() || v.IsEmpty() || v.kind() == DbValue::Kind::kBool) return true;
  double ignored;
  return v.IsText() && ReadsAsNumber(v.get<std::string>(), &ignored);
}

std::optional<VbDate> AsDate(const DbValue& v) {
  if (const VbDate* d = v.get_if<VbDate>()) return *d;
  if (const std::string* t = v.get_if<std::string>()) return ParseDateText(Trim(*t));
  return std::nullopt;
}

// The position of the (n+1)-th "?" of `sql`, or npos.
size_t Placeholder(const std::string& sql, int32_t n) {
  // Here npos means that no search has been made yet, so the first one starts at 0.
  size_t pos = std::string::npos;
  for (int32_t i = 0; i <= n; ++i) {
    pos = sql.find('?', pos == std::string::npos ? 0 : pos + 1);
    if (pos == std::string::npos) return pos;
  }
  return pos;
}

}  // namespace

bool IsNothing(const DbValue& value) { return value.IsNull() || value.IsEmpty(); }

std::string ValueText(const DbValue& value) { return IsNothing(value) ? "" : value.Text(); }

double ParseNumber(const DbValue& value) {
  if (IsNothing(value)) return 0;
  switch (value.kind()) {
    case DbValue::Kind::kDouble:
      return value.get<double>();
    case DbValue::Kind::kInt16:
    case DbValue::Kind::kInt32:
    case DbValue::Kind::kSingle:
      return TextToDouble(value.Text());
    default:
      // A Bool comes this way too: its text "True" is one of the words that give 1.
      return ParseNumberText(value.Text());
  }
}

DbValue CheckRange(const DbValue& value, double lowest, double highest, const std::string& sql) {
  if (IsNothing(value)) return DbValue::Null();
  const std::string text = value.Text();
  const double number = NumericValue(text);
  // Both bounds are inside the range. The value itself goes back, not the number read from it.
  if (number >= lowest && number <= highest) return value;
  std::string line = std::string(number > highest ? "A value entered was too high for it's type["
                                                  : "A value entered was too low for it's type[") +
                     NumberText(lowest) + "-" + NumberText(highest) + "]. The selected value of " +
                     text + " has been replaced.";
  if (!sql.empty()) line += " Debug Info: " + sql;
  LogDbError(line);
  return DbValue::Null();
}

DbValue ParseDateValue(const DbValue& value) {
  if (std::optional<VbDate> d = AsDate(value)) return DbValue(*d);
  if (IsNothing(value)) return DbValue::Null();
  const std::string text = value.Text();
  if (text.find('T') != std::string::npos && text.find('-') != std::string::npos &&
      text.find(':') != std::string::npos) {
    const size_t t = text.find('T');
    // Each round turns one T into a space, so the recursion ends. "2014-04-02T21:45:15.123" is
    // read again as "2014-04-02 21:45:15".
    std::string joined = text.substr(0, t) + " " + text.substr(t + 1);
    if (size_t dot = joined.find('.'); dot != std::string::npos) joined.resize(dot);
    return ParseDateValue(DbValue(joined));
  }
  return DbValue::Null();
}

void FixParamValue(const Command& cmd, int32_t& type, int16_t size, DbValue& value) {
  bool nullable = false;
  if (type & ParamNullableFlag) {
    // The switch knows plain codes only, and the caller gets the plain code back: 4099 becomes 3,
    // adInteger.
    type -= ParamNullableFlag;
    nullable = true;
  }
  // This only logs; the value is still coerced below.
  if (IsNothing(value) && !nullable) {
    LogDbError("Nullable test-FixParamValue\t" + cmd.CommandText + "\t" + IntText(type) + "\t" +
               IntText(size));
  }
  try {
    switch (type) {
      case adSmallInt:
      case adInteger:
      case adBoolean:
      case adTinyInt:
      case adUnsignedTinyInt: {
        // Text that already reads as a number stays text: "12" is kept, while "abc" becomes 0.
        if (!value.IsNull() && !IsNumericValue(value)) value = DbValue(ParseNumber(value));
        double lowest = 0, highest = 255;
        if (type == adInteger) lowest = -2147483648.0, highest = 2147483647.0;
        if (type == adSmallInt) lowest = -32768, highest = 32767;
        if (type != adBoolean) value = CheckRange(value, lowest, highest, cmd.CommandText);
        // The signed type ends at 127, but the range just checked runs to 255.
        if (type == adTinyInt) type = adUnsignedTinyInt;
        break;
      }
      case adSingle:
      case adDouble:
      case adCurrency:
      case adDecimal:
      case adNumeric:
        // Null stays Null, but Empty becomes 0.
        if (!value.IsNull()) value = DbValue(ParseNumber(value));
        break;
      case adDate:
      case adDBTimeStamp:
        if (IsNothing(value)) {
          value = DbValue::Null();
        } else if (std::optional<VbDate> d = AsDate(value)) {
          value = DbValue(*d);
        } else {
          value = ParseDateValue(value);
        }
        break;
      case adChar:
      case adVarChar:
      case adVarWChar:
        if (size > 0) {
          if (IsNothing(value)) {
            value = DbValue::Null();
          } else if (nullable && value.IsText() && value.get<std::string>().empty()) {
            value = DbValue::Null();
          } else {
            // The size counts characters, as the column does, and a cut never splits one.
            std::string text = value.Text();
            const size_t kept = CharacterPrefix(text, static_cast<size_t>(size));
            // A value that fits keeps its kind, so a short number is not turned into text.
            if (kept < text.size()) value = DbValue(text.substr(0, kept));
          }
        }
        if (value.IsText() && value.get<std::string>().find('[') != std::string::npos) {
          const std::string& sql = cmd.CommandText;
          // Count covers the parameters already appended, which makes it the zero-based index of
          // this one's "?".
          size_t mark = Placeholder(sql, cmd.Parameters.Count());
          // Five characters hold LIKE and one blank on either side, so "LIKE ?" and " like?" both
          // match. The test for 5 keeps the subtraction from wrapping below zero.
          if (mark != std::string::npos && mark >= 5 &&
              EqualsNoCase(Trim(sql.substr(mark - 5, 5)), "LIKE")) {
            // In a LIKE pattern "[" opens a character set, and "[[]" matches the bracket itself.
            // Escaping after the cut means that no escape is split.
            value = DbValue(ReplaceAll(value.get<std::string>(), "[", "[[]"));
          }
        }
        break;
      case adLongVarChar:
      case adLongVarWChar:
        break;
      default:
        LogDbError("Datatype " + IntText(type) + " not defined in FixParamValue()");
        break;
    }
  } catch (const RunError& e) {
    // The error ends here, and the caller goes on with the value as it stood at the throw.
    LogDbError(IntText(e.number()) + ":" + e.description() + "\t[FixParamValue]\t" +
               ValueText(value));
  }
}

}  // namespace fm

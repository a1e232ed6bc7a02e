/*
 * Reads numbers out of loosely written text, and turns doubles into integers or text. NumericValue
 * gathers the accepted characters into a clean literal for strtod, except after "&H" and "&O",
 * where RadixValue does the arithmetic itself. The integer conversions all round through
 * RoundHalfEven and differ in how they answer a value out of range: ToInt32 returns empty, CLng
 * and CLngLng raise kErrOverflow.
 */
#include "base/numeric.h"

#include <cfenv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "base/run_error.h"

namespace fm {
namespace {

bool Skipped(char c) { return c == ' ' || c == '\t' || c == '\n'; }

// Digits in base 16 or 8 after "&H" / "&O". Values that fit 16 or 32 bits are read as signed
// numbers of that width, as the original platform's integer literals are ("&HFFFF" is -1).
double RadixValue(std::string_view s, size_t i, int base) {
  // The value is built twice: exactly in v, for the width tests below, and in dv, which serves
  // once v could overflow.
  uint64_t v = 0;
  bool any = false;
  bool huge = false;
  double dv = 0;
  for (; i < s.size(); ++i) {
    char c = s[i];
    if (Skipped(c)) continue;
    int d;
    if (c >= '0' && c <= '9') {
      d = c - '0';
    } else if (base == 16 && c >= 'a' && c <= 'f') {
      d = c - 'a' + 10;
    } else if (base == 16 && c >= 'A' && c <= 'F') {
      d = c - 'A' + 10;
    } else {
      break;
    }
    // Stops an octal number at 8 or 9, which the digit test above lets through.
    if (d >= base) break;
    any = true;
    dv = dv * base + d;
    if (!huge) {
      // Up to this bound, v * 16 + 15 still fits in 64 bits.
      if (v > (UINT64_MAX >> 4)) {
        huge = true;
      } else {
        v = v * base + d;
      }
    }
  }
  if (!any) return 0;
  if (huge || v > 0xFFFFFFFFull) return dv;
  // The width goes by the value, not by the digits written: "&H8000" is -32768, "&H10000" is 65536
  // and "&HFFFFFFFF" is -1.
  if (v <= 0xFFFF) return static_cast<int16_t>(static_cast<uint16_t>(v));
  return static_cast<int32_t>(static_cast<uint32_t>(v));
}

}  // namespace

double NumericValue(std::string_view s) {
  size_t i = 0;
  auto skip = [&] {
    while (i < s.size() && Skipped(s[i])) ++i;
  };
  skip();
  if (i < s.size() && s[i] == '&') {
    size_t j = i + 1;
    while (j < s.size() && Skipped(s[j])) ++j;
    if (j < s.size() && (s[j] == 'H' || s[j] == 'h')) return RadixValue(s, j + 1, 16);
    if (j < s.size() && (s[j] == 'O' || s[j] == 'o')) return RadixValue(s, j + 1, 8);
    return 0;
  }
  std::string num;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
    if (s[i] == '-') num.push_back('-');
    ++i;
  }
  // Set by digits on either side of the point, so ".5" is a number while "-" or "." alone gives 0.
  bool digits = false;
  for (; i < s.size(); ++i) {
    if (Skipped(s[i])) continue;
    if (s[i] < '0' || s[i] > '9') break;
    num.push_back(s[i]);
    digits = true;
  }
  skip();
  if (i < s.size() && s[i] == '.') {
    num.push_back('.');
    ++i;
    for (; i < s.size(); ++i) {
      if (Skipped(s[i])) continue;
      if (s[i] < '0' || s[i] > '9') break;
      num.push_back(s[i]);
      digits = true;
    }
  }
  if (!digits) return 0;
  skip();
  if (i < s.size() && (s[i] == 'E' || s[i] == 'e' || s[i] == 'D' || s[i] == 'd')) {
    size_t j = i + 1;
    // Collected apart and joined only if a digit follows: "12E" reads as 12, and "1D2" becomes
    // "1e2", which is 100.
    std::string exp = "e";
    while (j < s.size() && Skipped(s[j])) ++j;
    if (j < s.size() && (s[j] == '+' || s[j] == '-')) {
      exp.push_back(s[j]);
      ++j;
    }
    bool exp_digits = false;
    int kept = 0;
    for (; j < s.size(); ++j) {
      if (Skipped(s[j])) continue;
      if (s[j] < '0' || s[j] > '9') break;
      exp_digits = true;
      // Leading zeros carry nothing; more than six significant digits is beyond any double.
      if (kept == 0 && s[j] == '0') continue;
      if (kept < 7) exp.push_back(s[j]);
      ++kept;
    }
    if (exp_digits) {
      // All digits were skipped as leading zeros, so "1E000" needs one put back.
      if (kept == 0) exp.push_back('0');
      num += exp;
    }
  }
  return std::strtod(num.c_str(), nullptr);
}

double RoundHalfEven(double value) {
  // nearbyint follows the current rounding mode, which this program never changes from
  // round-to-nearest-even.
  return std::nearbyint(value);
}

std::optional<int32_t> ToInt32(double value) {
  if (std::isnan(value)) return std::nullopt;
  double r = RoundHalfEven(value);
  // Tested after rounding: 2147483647.4 fits, while 2147483647.5 rounds up to 2147483648 and is
  // refused.
  if (r < -2147483648.0 || r > 2147483647.0) return std::nullopt;
  return static_cast<int32_t>(r);
}

int32_t CLng(double value) {
  auto v = ToInt32(value);
  if (!v) RaiseRunError(kErrOverflow);
  return *v;
}

int64_t CLngLng(double value) {
  // A NaN stays NaN here and fails both comparisons below, so the negated test raises for it too.
  const double r = RoundHalfEven(value);
  // 2^63 is the first double past the range; -2^63 itself is in it.
  if (!(r >= -9223372036854775808.0 && r < 9223372036854775808.0)) RaiseRunError(kErrOverflow);
  return static_cast<int64_t>(r);
}

std::string NumberText(double value, int digits) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-Infinity" : "Infinity";
  // Also catches negative zero, which would print as "-0".
  if (value == 0) return "0";
  char buf[64];
  // %G drops trailing zeros and picks the form by size: 1e20 gives "1E+20".
  std::snprintf(buf, sizeof buf, "%.*G", digits, value);
  return buf;
}

std::string IntText(int64_t value) { return std::to_string(value); }

}  // namespace fm

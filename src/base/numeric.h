// The numeric value of a text and the conversions of fractional numbers to integers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace fm {

// The value of the number at the start of the text. Blanks, tabs and line feeds are skipped
// wherever they stand; an optional sign, digits, a decimal point with digits and an exponent
// (E or D) are read; "&H" and "&O" introduce hexadecimal and octal numbers. Reading stops at the
// first other character; a text that does not begin with a number gives 0.
double NumericValue(std::string_view text);

// Rounds to the nearest integer, halves to the even neighbour (2.5 gives 2, 3.5 gives 4).
double RoundHalfEven(double value);

// Rounds half to even and converts to 32 bits; empty when the result is outside the range.
std::optional<int32_t> ToInt32(double value);

// Rounds half to even to 32 bits, or throws RunError 6 (overflow) when it does not fit.
int32_t CLng(double value);
// Rounds half to even to 64 bits, or throws RunError 6 (overflow) when it does not fit (beyond
// +-9.2E+18, or not a number).
int64_t CLngLng(double value);

// A double as text with `digits` significant digits, trailing zeros and point removed
// ("2.5", "1234567", 0.1 + 0.2 gives "0.3"). Large or small values use "E+nn" form.
std::string NumberText(double value, int digits = 15);

// Decimal text of an integer.
std::string IntText(int64_t value);

}  // namespace fm

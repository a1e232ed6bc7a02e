// Turning catalog values into display text: Null to empty text, phone numbers, postal codes, and
// the character filters behind them. Pure functions; none fails on any input.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "db/db_value.h"

namespace fm {

// "" for Null (and Empty), otherwise the value's text form.
std::string NullToEmpty(const DbValue& value);
// "(555) 123-4567" gives "555-123-4567", "15551234567" "1-555-123-4567", "5551234" "555-1234",
// "555-123-4567 ext 89" "555-123-4567x89"; no digits or only zeros give "".
std::string FormatPhone(std::string_view text);
// The characters 0 to 9 of the text, in their order.
std::string DigitsOnly(std::string_view text);
// 0 gives "", 123 "00123", 1234567 "00123-4567", 627041234 "62704-1234"; the sign is dropped.
std::string FormatZip(int32_t number);
// The ASCII letters, digits and spaces of the text, in their order; a letter of another alphabet
// by its Latin reading ("e" for é, "L" for Ł, "ss" for ß, "th" for θ, "zh" for ж, "e" for ễ),
// any other character left out.
std::string SlugChars(std::string_view text);
// True for Null, Empty and the empty text; false for any other value (a text of spaces included).
bool IsBlank(const DbValue& value);

// True when the text holds a character other than a blank (space, tab, CR, LF): a part of a
// printed line that is only blanks is as good as missing.
bool IsPresent(std::string_view text);
// The present parts, in order, each two with `separator` between them; "" when none is present.
// A separator is printed only between two present parts, never beside a missing one. Present
// parts are kept as they are (blanks included), so a line with every part present reads exactly
// as the parts and separators written one after the other.
std::string JoinPresent(const std::vector<std::string>& parts, std::string_view separator);

}  // namespace fm

// Telephone numbers as the site writes them: the US mask of old, as written, or libphonenumber's
// international or national forms.
#pragma once

#include <string>
#include <string_view>

#include "locale/site_formats.h"

namespace fm {

// The US mask the brochures have always printed: "(555) 123-4567" gives "555-123-4567",
// "15551234567" "1-555-123-4567", "555-123-4567 ext 89" "555-123-4567x89" (at most seven
// extension digits); fewer than ten digits are padded with zeros in front and a leading "000-"
// dropped ("5551234" gives "555-1234"); no digits or only zeros give "".
std::string UsPhoneMask(std::string_view text);

// Whether a number is of the US form: no "+", and the digits before any extension (the first
// letter, "#" or "," starts one) are ten, or eleven starting with 1, written with nothing but
// blanks, "(", ")", "-", "." and "/" between them.
bool IsUsFormPhone(std::string_view text);

// The text trimmed of blanks (space, tab, CR, LF) at both ends, each run of blanks inside made
// one space.
std::string AsWritten(std::string_view text);

// A number as the site prints it. A text without a digit other than 0 is no number and gives "".
// kAsWritten: UsPhoneMask for a US-form number when the country is US, else AsWritten.
// kInternational / kNational: libphonenumber's form, the number read as one of formats.country
// unless it starts with "+"; a text libphonenumber cannot read as a possible number is printed
// AsWritten.
std::string FormatPhoneNumber(std::string_view text, const SiteFormats& formats);

}  // namespace fm

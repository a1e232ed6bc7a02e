// Postal codes as the site writes them, and their form in a listing's web address.
#pragma once

#include <string>
#include <string_view>

namespace fm {

// Whether a code is of the US ZIP form: one to nine digits (a code kept as a number loses its
// leading zeros), or five digits, "-" and four digits; blanks at the ends do not count.
bool IsUsFormPostalCode(std::string_view code);

// A postal code as printed in the address line. With country "US", a US-form code follows the ZIP
// rules: up to five digits are padded with zeros in front to five ("2134" gives "02134"), six to
// nine digits are a ZIP+4 printed whole ("627041234" and "62704-1234" give "62704-1234",
// "1234567" "00123-4567"). Every other code, and every code of another country, is printed as
// written (trimmed, runs of blanks made one): "31-019", "SW1A 1AA", "1010". "" stays "".
std::string PostalCodeText(std::string_view code, const std::string& country);

// A postal code as a listing's web address carries it. With country "US", a US-form code gives
// its ZIP form as above, as the address has always carried it: "" when its digits are all zeros,
// and the first five digits of a ZIP+4 written with its "-" ("62704-1234" gives "62704", while
// "627041234" gives "62704-1234"). Every other code gives its ASCII letters and digits as
// written: "31-019" gives "31019", "SW1A 1AA" "SW1A1AA".
std::string PostalCodeSlug(std::string_view code, const std::string& country);

}  // namespace fm

// Numbers, money and areas as a locale writes them, through ICU's number formatter.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "locale/site_formats.h"

namespace fm {

// A whole number with the locale's digits and grouping: 1234567 gives "1,234,567" in en-US,
// "1 234 567" in pl-PL (U+00A0 between the groups), "1.234.567" in de-AT. The locale's minus sign
// stands in front. An unusable locale tag falls back to ICU's root locale.
std::string FormatNumber(int64_t value, const std::string& locale);

// A price in the site's currency as the site's locale writes it: "$1,234,567" (en-US, USD),
// "2 450 000 zł" (pl-PL, PLN), "€ 1.250.000" (de-AT, EUR). Without cents unless formats.cents
// asks for the currency's minor digits ("$1,234,567.00"; none for currencies without them, such
// as JPY). A negative amount has the locale's minus sign directly before its digits, after a
// currency sign written in front: "$-1,234" as the brochures have always printed it.
std::string FormatMoney(int64_t amount, const SiteFormats& formats);
// The same for an amount written as a decimal text ("1234567.5", "-0.25"); an amount with more
// digits after the point than shown is rounded half away from zero. nullopt for a text that is
// no decimal number.
std::optional<std::string> FormatMoney(std::string_view decimal, const SiteFormats& formats);

// The catalog's square feet in square metres, rounded to the nearest whole square metre (a half
// away from zero): 1 square foot is 0.09290304 m² exactly, so 1450 gives 135 (134.709...),
// 1000 gives 93, 0 gives 0.
int64_t SquareFeetToSquareMetres(int64_t square_feet);

// An area from the catalog's square feet: the number (converted when formats.area_from_square_feet
// says so) in the locale's format, one space and formats.area_unit: "1,450 sq. ft." by default,
// "135 m²" for pl-PL with the conversion and the unit "m²".
std::string FormatArea(int64_t square_feet, const SiteFormats& formats);

}  // namespace fm

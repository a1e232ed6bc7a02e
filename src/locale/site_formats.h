// How a site writes what the brochure prints of a listing: its locale (numbers and money), its
// currency, the area unit, the telephone style, its country (phones and postal codes), the form of
// the listing's web address and the character set of old data files. A plain value: the settings
// file fills it through ParseSiteFormats, and every formatting function of this folder takes it
// (or the parts it needs) as an argument. The defaults print what a US site has always printed.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace fm {

enum class PhoneFormat {
  // A US-form number (no "+", 10 digits, or 11 starting with 1) gets the US mask when the country
  // is US; every other number is printed as written.
  kAsWritten,
  // libphonenumber's international form ("+48 12 345 67 89").
  kInternational,
  // libphonenumber's national form ("12 345 67 89") for numbers of the site's country; a number of
  // another country keeps its international form, so that it can still be dialled.
  kNational,
};

struct SiteFormats {
  std::string locale = "en-US";        // BCP 47, canonical form ("pl-PL", "de-AT")
  std::string currency = "USD";        // ISO 4217, upper case
  bool cents = false;                  // prices with the currency's minor digits
  std::string area_unit = "sq. ft.";   // printed after the area, after one space
  bool area_from_square_feet = false;  // the catalog's square feet converted to square metres
  PhoneFormat phone_format = PhoneFormat::kAsWritten;
  std::string country = "US";  // ISO 3166-1 alpha-2, upper case
  std::string listing_url;     // "" is the address form the brochures have always carried
  std::string data_file_encoding = "windows-1252";  // any character set name ICU knows
};

// The settings' texts as the settings file holds them; a missing one (nullopt) or an empty one
// keeps the default. Letter case does not matter in the codes and words.
struct SiteFormatTexts {
  std::optional<std::string> locale;                 // "locale"
  std::optional<std::string> currency;               // "currency"
  std::optional<std::string> cents;                  // "cents": yes/no
  std::optional<std::string> area_unit;              // "area unit"
  std::optional<std::string> area_from_square_feet;  // "area from square feet": yes/no
  std::optional<std::string> phone_format;           // "phone format"
  std::optional<std::string> country;                // "country"
  std::optional<std::string> listing_url;            // "listing url"
  std::optional<std::string> data_file_encoding;     // "data file encoding"
};

// The formats the texts give. A text that cannot be used leaves its setting at the default and
// adds one line to `errors` naming the setting, the value and what is wrong with it, e.g.
//   locale "xx-PL": ICU knows no language "xx" (give a BCP 47 tag such as en-US or pl-PL)
SiteFormats ParseSiteFormats(const SiteFormatTexts& texts, std::vector<std::string>* errors);

// The checks behind ParseSiteFormats, each giving the canonical form or nullopt and a reason.
// A locale is a well-formed BCP 47 tag whose language ICU has data for and whose region, when
// given, is an ISO 3166 code ("de-at" gives "de-AT").
std::optional<std::string> CanonicalLocale(const std::string& text, std::string* why);
// A currency is an ISO 4217 code ICU knows ("pln" gives "PLN").
std::optional<std::string> CanonicalCurrency(const std::string& text, std::string* why);
// A country is an ISO 3166-1 alpha-2 code ("pl" gives "PL").
std::optional<std::string> CanonicalCountry(const std::string& text, std::string* why);

}  // namespace fm

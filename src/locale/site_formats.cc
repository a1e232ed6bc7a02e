/*
 * Turns the texts of a site's settings into one checked SiteFormats value. ParseSiteFormats starts
 * from the defaults and replaces a field only when its text is not blank and passes its check; a
 * refused text leaves the default and adds a line to the error list, and the next setting is still
 * read. Locale, currency and country are looked up in ICU's own lists and stored in canonical
 * spelling, while the address template and character set name are checked but stored as typed,
 * less the blanks around them.
 */
#include "locale/site_formats.h"

#include <unicode/locid.h>
#include <unicode/ucurr.h>
#include <unicode/uenum.h>
#include <unicode/uloc.h>

#include <cstring>

#include "base/text.h"
#include "locale/charsets.h"
#include "locale/listing_url.h"

namespace fm {

namespace {

// Changes ASCII letters only, whatever the C locale, so the bytes of other UTF-8 characters pass
// through unchanged.
std::string Upper(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

std::string Lower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

// The list must end with a null pointer, as ICU's country list does. The match is exact, so a code
// has to be in upper case before it gets here.
bool InList(const char* const* list, const std::string& code) {
  for (; *list; ++list)
    if (code == *list) return true;
  return false;
}

// Whether ICU has locale data for a language: one of its available locales is of it.
bool IcuHasLanguage(const std::string& language) {
  int32_t count = 0;
  const icu::Locale* available = icu::Locale::getAvailableLocales(count);
  for (int32_t i = 0; i < count; ++i)
    if (language == available[i].getLanguage()) return true;
  return false;
}

// 1 for yes, 0 for no, -1 for neither; as every on/off setting of the program reads them.
int YesNo(const std::string& text) {
  // The words are compared after trimming and lowering, so " Yes " counts as 1.
  const std::string v = Lower(Trim(text));
  if (v == "yes" || v == "true" || v == "on" || v == "1") return 1;
  if (v == "no" || v == "false" || v == "off" || v == "0") return 0;
  return -1;
}

}  // namespace

std::optional<std::string> CanonicalLocale(const std::string& text, std::string* why) {
  const std::string tag = Trim(text);
  UErrorCode status = U_ZERO_ERROR;
  icu::Locale locale = icu::Locale::forLanguageTag(tag, status);
  // Returns std::nullopt so that each refusal below is a single return; a caller that passes no
  // `why` just gets no reason.
  auto fail = [why](const std::string& reason) {
    if (why) *why = reason + " (give a BCP 47 tag such as en-US or pl-PL)";
    return std::nullopt;
  };
  // The tag "und" is well-formed but leaves the language empty, hence the last test.
  if (tag.empty() || U_FAILURE(status) || locale.isBogus() ||
      std::strlen(locale.getLanguage()) == 0)
    return fail("not a well-formed language tag");
  if (!IcuHasLanguage(locale.getLanguage()))
    return fail(std::string("ICU knows no language \"") + locale.getLanguage() + "\"");
  const std::string country = locale.getCountry();
  // A tag without a region, such as "pl", skips this test. ICU's list holds two-letter codes, so a
  // numeric region as in "es-419" is refused.
  if (!country.empty() && !InList(icu::Locale::getISOCountries(), country))
    return fail("\"" + country + "\" is no ISO 3166 region");
  status = U_ZERO_ERROR;
  // Writing the tag back from the parsed locale is what mends its letter case: "pl-pl" becomes
  // "pl-PL".
  const std::string canonical = locale.toLanguageTag<std::string>(status);
  if (U_FAILURE(status)) return fail("not a well-formed language tag");
  return canonical;
}

std::optional<std::string> CanonicalCurrency(const std::string& text, std::string* why) {
  const std::string code = Upper(Trim(text));
  bool known = false;
  if (code.size() == 3) {
    UErrorCode status = U_ZERO_ERROR;
    // UCURR_ALL includes currencies no longer in use, so an old code such as DEM is accepted too.
    UEnumeration* all = ucurr_openISOCurrencies(UCURR_ALL, &status);
    while (U_SUCCESS(status) && !known) {
      const char* c = uenum_next(all, nullptr, &status);
      if (!c) break;
      known = code == c;
    }
    // Reached on a match, at the end of the list and on an ICU error alike; uenum_close does
    // nothing when given null.
    uenum_close(all);
  }
  if (!known) {
    if (why) *why = "not an ISO 4217 currency code ICU knows (give one such as USD, EUR or PLN)";
    return std::nullopt;
  }
  return code;
}

std::optional<std::string> CanonicalCountry(const std::string& text, std::string* why) {
  const std::string code = Upper(Trim(text));
  if (code.size() != 2 || !InList(icu::Locale::getISOCountries(), code)) {
    if (why) *why = "not an ISO 3166 two-letter country code (give one such as US, PL or AT)";
    return std::nullopt;
  }
  return code;
}

// The settings are checked in a fixed order, which is also the order of the error lines.
SiteFormats ParseSiteFormats(const SiteFormatTexts& texts, std::vector<std::string>* errors) {
  SiteFormats f;
  // The setting's text when it is given and not blank.
  auto given = [](const std::optional<std::string>& t) -> std::optional<std::string> {
    if (!t || Trim(*t).empty()) return std::nullopt;
    return Trim(*t);
  };
  auto note = [errors](const char* key, const std::string& value, const std::string& why) {
    if (errors) errors->push_back(std::string(key) + " \"" + value + "\": " + why);
  };
  // Shared by the checks below, so it is read only straight after one of them has refused its
  // text.
  std::string why;
  if (auto t = given(texts.locale)) {
    if (auto v = CanonicalLocale(*t, &why))
      f.locale = *v;
    else
      note("locale", *t, why);
  }
  if (auto t = given(texts.currency)) {
    if (auto v = CanonicalCurrency(*t, &why))
      f.currency = *v;
    else
      note("currency", *t, why);
  }
  if (auto t = given(texts.cents)) {
    const int yes = YesNo(*t);
    if (yes >= 0)
      f.cents = yes == 1;
    else
      note("cents", *t, "give yes or no");
  }
  // Free text with nothing to check against, so whatever is not blank is taken.
  if (auto t = given(texts.area_unit)) f.area_unit = *t;
  if (auto t = given(texts.area_from_square_feet)) {
    const int yes = YesNo(*t);
    if (yes >= 0)
      f.area_from_square_feet = yes == 1;
    else
      note("area from square feet", *t, "give yes or no");
  }
  if (auto t = given(texts.phone_format)) {
    // Only the comparison uses the lowered copy; the error line quotes the setting as it was
    // typed.
    const std::string v = Lower(*t);
    if (v == "as written")
      f.phone_format = PhoneFormat::kAsWritten;
    else if (v == "international")
      f.phone_format = PhoneFormat::kInternational;
    else if (v == "national")
      f.phone_format = PhoneFormat::kNational;
    else
      note("phone format", *t, "give international, national or as written");
  }
  if (auto t = given(texts.country)) {
    if (auto v = CanonicalCountry(*t, &why))
      f.country = *v;
    else
      note("country", *t, why);
  }
  if (auto t = given(texts.listing_url)) {
    // Parsing serves here only as the check; the text itself is what the site's formats carry.
    if (ListingUrlTemplate::Parse(*t, &why))
      f.listing_url = *t;
    else
      note("listing url", *t, why);
  }
  if (auto t = given(texts.data_file_encoding)) {
    if (CanonicalCharset(*t, &why))
      f.data_file_encoding = *t;
    else
      note("data file encoding", *t, why);
  }
  return f;
}

}  // namespace fm

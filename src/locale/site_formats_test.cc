/*
 * Tests how settings texts become a SiteFormats value: the defaults when nothing is set, a full
 * set of Polish settings that must all be accepted, and then refusals. The last test first runs
 * tables of codes through the three Canonical functions on their own, then gives ParseSiteFormats
 * unusable texts and compares the complete error list, wording and order included.
 */
#include "locale/site_formats.h"

#include <gtest/gtest.h>

namespace fm {
namespace {

TEST(SiteFormats, DefaultsWithoutSettings) {
  std::vector<std::string> errors;
  // The empty braces leave each text at nullopt, so these expectations pin down the defaults
  // declared in SiteFormats.
  const SiteFormats f = ParseSiteFormats({}, &errors);
  EXPECT_TRUE(errors.empty());
  EXPECT_EQ(f.locale, "en-US");
  EXPECT_EQ(f.currency, "USD");
  EXPECT_FALSE(f.cents);
  EXPECT_EQ(f.area_unit, "sq. ft.");
  EXPECT_FALSE(f.area_from_square_feet);
  EXPECT_EQ(f.phone_format, PhoneFormat::kAsWritten);
  EXPECT_EQ(f.country, "US");
  EXPECT_EQ(f.listing_url, "");
  EXPECT_EQ(f.data_file_encoding, "windows-1252");
  // Blank texts are no settings either.
  SiteFormatTexts blank;
  // One text is a space and two are empty, because both kinds must be skipped before any check:
  // CanonicalCurrency would refuse "" and add an error line.
  blank.locale = " ";
  blank.currency = "";
  blank.country = "";
  ParseSiteFormats(blank, &errors);
  EXPECT_TRUE(errors.empty());
}

TEST(SiteFormats, AKrakowSite) {
  SiteFormatTexts t;
  // Locale, currency and country are given in lower case and the phone format with a capital, so
  // the test also shows that letter case does not matter.
  t.locale = "pl-pl";
  t.currency = "pln";
  t.cents = "no";
  t.area_unit = "m\u00b2";
  t.area_from_square_feet = "yes";
  t.phone_format = "National";
  t.country = "pl";
  t.listing_url = "https://{site host}/oferty/{slug}_{xlid}.htm";
  t.data_file_encoding = "windows-1250";
  std::vector<std::string> errors;
  const SiteFormats f = ParseSiteFormats(t, &errors);
  // The message after << is evaluated only when the expectation fails, so front() is not called on
  // an empty vector.
  EXPECT_TRUE(errors.empty()) << errors.front();
  EXPECT_EQ(f.locale, "pl-PL");
  EXPECT_EQ(f.currency, "PLN");
  EXPECT_EQ(f.area_unit, "m\u00b2");
  EXPECT_TRUE(f.area_from_square_feet);
  EXPECT_EQ(f.phone_format, PhoneFormat::kNational);
  EXPECT_EQ(f.country, "PL");
  EXPECT_EQ(f.listing_url, "https://{site host}/oferty/{slug}_{xlid}.htm");
  EXPECT_EQ(f.data_file_encoding, "windows-1250");
}

TEST(SiteFormats, CodesAndTheirErrors) {
  // The refused rows fail at different steps: "123" is no well-formed tag, "xx-PL" has a language
  // ICU lacks, and "pl-XX" has a good language but an unknown region.
  const struct {
    const char *text, *canonical;  // nullptr: refused
  } locales[] = {
      {"en-US", "en-US"},           {"de-at", "de-AT"}, {"pl", "pl"},
      {"sr-Latn-RS", "sr-Latn-RS"}, {"el-GR", "el-GR"}, {"en-PL", "en-PL"},
      {"zh-Hant-TW", "zh-Hant-TW"}, {"xx-PL", nullptr}, {"pl-XX", nullptr},
      {"pl_PL!", nullptr},          {"123", nullptr},   {"english", nullptr},
  };
  for (const auto& c : locales) {
    std::string why;
    const std::optional<std::string> got = CanonicalLocale(c.text, &why);
    if (c.canonical) {
      // On an unexpected refusal the reason becomes part of the compared text, so the failure
      // output shows why the tag was turned down.
      EXPECT_EQ(got.value_or("(refused: " + why + ")"), c.canonical);
    } else {
      EXPECT_FALSE(got) << c.text << " gave " << got.value_or("");
    }
  }
  // Both tables share one row type. "US" as a currency stops at the length test, while "ZZZ" has
  // the right length and is missing from ICU's list; "UK" is refused because the ISO code is GB.
  const struct {
    const char *text, *canonical;
  } currencies[] = {{"USD", "USD"},   {"eur", "EUR"},  {"PLN", "PLN"},      {"JPY", "JPY"},
                    {"ZZZ", nullptr}, {"US", nullptr}, {"dollar", nullptr}, {"", nullptr}},
    countries[] = {{"US", "US"},    {"pl", "PL"},     {"AT", "AT"},    {"GB", "GB"},
                   {"UK", nullptr}, {"USA", nullptr}, {"XX", nullptr}, {"", nullptr}};
  for (const auto& c : currencies) {
    std::string why;
    const std::optional<std::string> got = CanonicalCurrency(c.text, &why);
    // A refusal is compared as "", which cannot be mistaken for an accepted code, since those have
    // three letters.
    EXPECT_EQ(got.value_or(""), c.canonical ? c.canonical : "") << c.text;
  }
  for (const auto& c : countries) {
    std::string why;
    const std::optional<std::string> got = CanonicalCountry(c.text, &why);
    EXPECT_EQ(got.value_or(""), c.canonical ? c.canonical : "") << c.text;
  }

  // Each unusable setting keeps its default and gives one line naming it, its value and why.
  SiteFormatTexts t;
  // The area unit is not set here because ParseSiteFormats has no check that could refuse it.
  t.locale = "xx-PL";
  t.currency = "ZZZ";
  t.cents = "maybe";
  t.area_from_square_feet = "metric";
  t.phone_format = "e164";
  t.country = "UK";
  t.listing_url = "https://{site host}/{zip}";
  t.data_file_encoding = "windows-9999";
  std::vector<std::string> errors;
  const SiteFormats f = ParseSiteFormats(t, &errors);
  EXPECT_EQ(f.locale, "en-US");
  EXPECT_EQ(f.currency, "USD");
  EXPECT_EQ(f.country, "US");
  EXPECT_EQ(f.listing_url, "");
  EXPECT_EQ(f.data_file_encoding, "windows-1252");
  // The lines stand in the order in which ParseSiteFormats checks the settings. The last two
  // reasons come from ListingUrlTemplate::Parse and CanonicalCharset, so rewording a message there
  // means changing this list too.
  const std::vector<std::string> want = {
      "locale \"xx-PL\": ICU knows no language \"xx\" (give a BCP 47 tag such as en-US or pl-PL)",
      "currency \"ZZZ\": not an ISO 4217 currency code ICU knows (give one such as USD, EUR or "
      "PLN)",
      "cents \"maybe\": give yes or no",
      "area from square feet \"metric\": give yes or no",
      "phone format \"e164\": give international, national or as written",
      "country \"UK\": not an ISO 3166 two-letter country code (give one such as US, PL or AT)",
      "listing url \"https://{site host}/{zip}\": unknown placeholder \"{zip}\" (known: {site "
      "host}, {slug}, {xlid})",
      "data file encoding \"windows-9999\": ICU knows no character set \"windows-9999\" (give a "
      "name such as windows-1252, windows-1250 or ISO-8859-2)",
  };
  EXPECT_EQ(errors, want);
  std::string why;
  // The settings above hold one locale, refused for its language, so the wording for an unknown
  // region needs a call of its own.
  CanonicalLocale("pl-XX", &why);
  EXPECT_EQ(why, "\"XX\" is no ISO 3166 region (give a BCP 47 tag such as en-US or pl-PL)");
}

}  // namespace
}  // namespace fm

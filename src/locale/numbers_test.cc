#include "locale/numbers.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace fm {
namespace {

SiteFormats Site(const char* locale, const char* currency, bool cents = false) {
  SiteFormats f;
  f.locale = locale;
  f.currency = currency;
  f.cents = cents;
  return f;
}

// Every number the price and area lines have been tested with; the brochures print prices as
// "$" + the number with comma groups (a negative one as "$-1,234"), areas as the number and unit.
const struct {
  int64_t value;
  const char* grouped;
} kPrinted[] = {
    {0, "0"},
    {7, "7"},
    {999, "999"},
    {1000, "1,000"},
    {2500, "2,500"},
    {12345, "12,345"},
    {100000, "100,000"},
    {1234567, "1,234,567"},
    {std::numeric_limits<int32_t>::max(), "2,147,483,647"},
    {-100, "-100"},
    {-1234, "-1,234"},
    {-999999, "-999,999"},
    {std::numeric_limits<int32_t>::min(), "-2,147,483,648"},
    {45000000000, "45,000,000,000"},
    {std::numeric_limits<int64_t>::max(), "9,223,372,036,854,775,807"},
    {std::numeric_limits<int64_t>::min(), "-9,223,372,036,854,775,808"},
};

TEST(Money, DefaultsPrintWhatTheBrochuresAlwaysPrinted) {
  const SiteFormats defaults;
  for (const auto& c : kPrinted) {
    const std::string price =
        c.value < 0 ? "$-" + std::string(c.grouped + 1) : "$" + std::string(c.grouped);
    EXPECT_EQ(FormatMoney(c.value, defaults), price) << c.value;
    EXPECT_EQ(FormatNumber(c.value, defaults.locale), c.grouped) << c.value;
    EXPECT_EQ(FormatArea(c.value, defaults), std::string(c.grouped) + " sq. ft.") << c.value;
  }
}

TEST(Money, LocalesAndCurrencies) {
  const struct {
    SiteFormats site;
    int64_t amount;
    const char* text;
  } cases[] = {
      // Polish groups with U+00A0 and puts the currency after one more.
      {Site("pl-PL", "PLN"), 2450000, "2\u00a0450\u00a0000\u00a0z\u0142"},
      {Site("pl-PL", "PLN"), -2450000, "-2\u00a0450\u00a0000\u00a0z\u0142"},
      {Site("de-AT", "EUR"), 1250000, "\u20ac\u00a01.250.000"},
      {Site("de-AT", "EUR"), -1250000, "\u20ac\u00a0-1.250.000"},  // the sign stays by the digits
      {Site("de-DE", "EUR"), 1250000, "1.250.000\u00a0\u20ac"},
      // French groups with the narrow U+202F.
      {Site("fr-FR", "EUR"), 1250000, "1\u202f250\u202f000\u00a0\u20ac"},
      {Site("en-US", "USD"), 1234567, "$1,234,567"},
      {Site("en-US", "EUR"), 1234567, "\u20ac1,234,567"},
      {Site("en-GB", "GBP"), 950000, "\u00a3950,000"},
      {Site("de-CH", "CHF"), 1250000, "CHF\u00a01\u2019250\u2019000"},
      {Site("hi-IN", "INR"), 2450000, "\u20b924,50,000"},  // Indian grouping: lakh and crore
      {Site("sv-SE", "SEK"), -2450000, "\u22122\u00a0450\u00a0000\u00a0kr"},  // its own minus sign
      {Site("en-US", "USD", true), 1234567, "$1,234,567.00"},
      {Site("pl-PL", "PLN", true), 2450000, "2\u00a0450\u00a0000,00\u00a0z\u0142"},
      {Site("ja-JP", "JPY", true), 1234567, "\uffe51,234,567"},  // the yen has no minor digits
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormatMoney(c.amount, c.site), c.text) << c.site.locale << " " << c.amount;
  }
}

// The table of docs/locale.md, each price without and with cents.
TEST(Money, DocumentedTable) {
  const struct {
    const char *locale, *currency, *whole, *with_cents;
  } cases[] = {
      {"en-US", "USD", "$1,234,567", "$2,450,000.00"},
      {"pl-PL", "PLN", "1\u00a0234\u00a0567\u00a0z\u0142", "2\u00a0450\u00a0000,00\u00a0z\u0142"},
      {"de-AT", "EUR", "\u20ac\u00a01.234.567", "\u20ac\u00a02.450.000,00"},
      {"de-DE", "EUR", "1.234.567\u00a0\u20ac", "2.450.000,00\u00a0\u20ac"},
      {"fr-FR", "EUR", "1\u202f234\u202f567\u00a0\u20ac", "2\u202f450\u202f000,00\u00a0\u20ac"},
      {"de-CH", "CHF", "CHF\u00a01\u2019234\u2019567", "CHF\u00a02\u2019450\u2019000.00"},
      {"hi-IN", "INR", "\u20b912,34,567", "\u20b924,50,000.00"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormatMoney(1234567, Site(c.locale, c.currency)), c.whole) << c.locale;
    EXPECT_EQ(FormatMoney(2450000, Site(c.locale, c.currency, true)), c.with_cents) << c.locale;
  }
  // Grouping from five digits on in Polish and Spanish; Austrian money groups with ".".
  EXPECT_EQ(FormatMoney(1450, Site("pl-PL", "PLN")), "1450\u00a0z\u0142");
  EXPECT_EQ(FormatNumber(1450, "es-ES"), "1450");
  EXPECT_EQ(FormatNumber(14500, "es-ES"), "14.500");
  EXPECT_EQ(FormatMoney(1450, Site("de-AT", "EUR")), "\u20ac\u00a01.450");
  EXPECT_EQ(FormatMoney(-1234, Site("de-AT", "EUR")), "\u20ac\u00a0-1.234");
}

TEST(Money, DecimalTexts) {
  const struct {
    SiteFormats site;
    const char* amount;
    const char* text;  // nullptr: no decimal number
  } cases[] = {
      {Site("en-US", "USD"), "1234567.49", "$1,234,567"},
      {Site("en-US", "USD"), "1234567.5", "$1,234,568"},  // half away from zero
      {Site("en-US", "USD"), "-2.5", "$-3"},
      {Site("en-US", "USD"), "-0.4", "$0"},  // no sign on a price that shows as zero
      {Site("en-US", "USD", true), "1234567.005", "$1,234,567.01"},
      {Site("en-US", "USD", true), "-0.25", "$-0.25"},
      {Site("pl-PL", "PLN", true), "2450000.5", "2\u00a0450\u00a0000,50\u00a0z\u0142"},
      {Site("en-US", "USD"), "99999999999999999999999", "$99,999,999,999,999,999,999,999"},
      {Site("en-US", "USD"), "", nullptr},
      {Site("en-US", "USD"), "-", nullptr},
      {Site("en-US", "USD"), "1e6", nullptr},
      {Site("en-US", "USD"), "1.2.3", nullptr},
      {Site("en-US", "USD"), "NaN", nullptr},
      {Site("en-US", "USD"), "$5", nullptr},
  };
  for (const auto& c : cases) {
    const std::optional<std::string> got = FormatMoney(std::string_view(c.amount), c.site);
    if (c.text == nullptr) {
      EXPECT_FALSE(got) << c.amount;
    } else {
      EXPECT_EQ(got.value_or("(none)"), c.text) << c.amount;
    }
  }
}

TEST(Area, SquareFeetAndSquareMetres) {
  const struct {
    int64_t square_feet, square_metres;
  } conversions[] = {
      {0, 0},
      {1, 0},
      {5, 0},  // 0.4645
      {6, 1},
      {1000, 93},
      {1450, 135},  // 134.709...
      {1615, 150},  // 150.0384...
      {-1450, -135},
      {10764, 1000},                  // 999.9983...
      {2000000000000, 185806080000},  // past the 64-bit product: computed in long double
  };
  for (const auto& c : conversions) {
    EXPECT_EQ(SquareFeetToSquareMetres(c.square_feet), c.square_metres) << c.square_feet;
  }
  SiteFormats pl = Site("pl-PL", "PLN");
  pl.area_unit = "m\u00b2";
  pl.area_from_square_feet = true;
  EXPECT_EQ(FormatArea(1450, pl), "135 m\u00b2");
  EXPECT_EQ(FormatArea(107639, pl), "10\u00a0000 m\u00b2");
  pl.area_from_square_feet = false;  // a catalog that holds square metres already
  // Polish groups a number only from five digits on (CLDR's minimum grouping digits: 2).
  EXPECT_EQ(FormatArea(1450, pl), "1450 m\u00b2");
  EXPECT_EQ(FormatArea(14500, pl), "14\u00a0500 m\u00b2");
  EXPECT_EQ(FormatNumber(1450, "pl-PL"), "1450");
  // Austrian German groups numbers with U+00A0 but money with "." ("€ 1.250.000" above).
  EXPECT_EQ(FormatNumber(1450, "de-AT"), "1\u00a0450");
  EXPECT_EQ(FormatNumber(1450, "de-DE"), "1.450");
  EXPECT_EQ(FormatNumber(1450, "not a tag!"), "1,450");  // ICU's root locale
}

}  // namespace
}  // namespace fm

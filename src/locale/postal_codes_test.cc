#include "locale/postal_codes.h"

#include <gtest/gtest.h>

namespace fm {
namespace {

TEST(PostalCodes, TextAndSlug) {
  const struct {
    const char *code, *country, *text, *slug;
  } cases[] = {
      // US: the ZIP rules for US-form codes, as the address line and the web address printed
      // them for five digits and fewer.
      {"62704", "US", "62704", "62704"},
      {"2134", "US", "02134", "02134"},
      {"123", "US", "00123", "00123"},
      {" 62704 ", "US", "62704", "62704"},
      {"00000", "US", "00000", ""},
      {"0", "US", "00000", ""},
      // ZIP+4 whole, written either way or kept as a number that lost its leading zeros.
      {"62704-1234", "US", "62704-1234", "62704"},
      {"627041234", "US", "62704-1234", "62704-1234"},
      {"1234567", "US", "00123-4567", "00123-4567"},
      // Any other code is printed as written, and its letters and digits make the slug.
      {"31-019", "US", "31-019", "31019"},
      {"SW1A  1AA", "US", "SW1A 1AA", "SW1A1AA"},
      {"6270412345", "US", "6270412345", "6270412345"},
      {"", "US", "", ""},
      // Another country: every code as written, its letters and digits in the web address.
      {"31-019", "PL", "31-019", "31019"},
      {"02134", "PL", "02134", "02134"},
      {"1010", "AT", "1010", "1010"},
      {"SW1A 1AA", "GB", "SW1A 1AA", "SW1A1AA"},
      {"K1A 0B1", "CA", "K1A 0B1", "K1A0B1"},
      {"\u0141\u00f3d\u017a 90-001", "PL", "\u0141\u00f3d\u017a 90-001", "d90001"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PostalCodeText(c.code, c.country), c.text) << c.country << " " << c.code;
    EXPECT_EQ(PostalCodeSlug(c.code, c.country), c.slug) << c.country << " " << c.code;
  }
  EXPECT_TRUE(IsUsFormPostalCode("62704-1234"));
  EXPECT_FALSE(IsUsFormPostalCode("6270-41234"));
  EXPECT_FALSE(IsUsFormPostalCode("62704 1234"));
  EXPECT_FALSE(IsUsFormPostalCode(" "));
}

}  // namespace
}  // namespace fm

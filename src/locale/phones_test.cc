#include "locale/phones.h"

#include <gtest/gtest.h>

namespace fm {
namespace {

SiteFormats Site(PhoneFormat format, const char* country) {
  SiteFormats f;
  f.phone_format = format;
  f.country = country;
  return f;
}

// The mask the brochures have always printed, case by case.
TEST(Phones, UsMaskAsBefore) {
  const struct {
    const char *in, *out;
  } cases[] = {
      {"(555) 123-4567", "555-123-4567"},
      {"1-800-555-1234", "1-800-555-1234"},
      {"15551234567", "1-555-123-4567"},
      {"5551234", "555-1234"},
      {"555-123-4567 ext 89", "555-123-4567x89"},
      {"25551234567", "255-512-3456x7"},
      {"555123456712345678901", "555-123-4567x1234567"},  // at most seven extension digits
      {"", ""},
      {"000", ""},
      {"no digits", ""},
      {"1234", "000-1234"},  // only the first "000-" is dropped
      {"0005551234", "555-1234"},
  };
  for (const auto& c : cases) EXPECT_EQ(UsPhoneMask(c.in), c.out) << c.in;
}

TEST(Phones, DefaultsMaskUsFormNumbersAndKeepTheRestAsWritten) {
  const SiteFormats defaults;
  const struct {
    const char *in, *out;
  } cases[] = {
      // US form: ten digits, or eleven starting with 1, with or without an extension.
      {"(217) 555-0101", "217-555-0101"},
      {"217-555-0102 ext 12", "217-555-0102x12"},
      {"217.555.0102 x12", "217-555-0102x12"},
      {"1 (800) 555-1234", "1-800-555-1234"},
      {"15551234567", "1-555-123-4567"},
      {" 2175550101 ", "217-555-0101"},
      {"217/555-0101 #4", "217-555-0101x4"},
      // Every other number as written, trimmed and with runs of blanks made one.
      {"+48 12 345 67 89", "+48 12 345 67 89"},
      {"+1 217 555 0101", "+1 217 555 0101"},  // a "+" number is never masked
      {"  12   345\t67 89 ", "12 345 67 89"},
      {"25551234567", "25551234567"},  // eleven digits not starting with 1
      {"555-1234", "555-1234"},        // a seven-digit local number
      {"5551234", "5551234"},
      {"0043 1 234 5678", "0043 1 234 5678"},
      // No digit other than 0: no number.
      {"", ""},
      {"   ", ""},
      {"0", ""},
      {"n/a", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatPhoneNumber(c.in, defaults), c.out) << c.in;
  // The mask is the US's: another country prints the same ten digits as written.
  EXPECT_EQ(FormatPhoneNumber("(217) 555-0101", Site(PhoneFormat::kAsWritten, "PL")),
            "(217) 555-0101");
}

TEST(Phones, LibphonenumberForms) {
  const struct {
    PhoneFormat format;
    const char *country, *in, *out;
  } cases[] = {
      {PhoneFormat::kInternational, "PL", "+48 12 345 67 89", "+48 12 345 67 89"},
      {PhoneFormat::kInternational, "PL", "123456789", "+48 12 345 67 89"},
      {PhoneFormat::kNational, "PL", "+48123456789", "12 345 67 89"},
      {PhoneFormat::kNational, "PL", "(12) 345-67-89", "12 345 67 89"},
      // A number of another country keeps its international form in the national style.
      {PhoneFormat::kNational, "PL", "+43 1 2345678", "+43 1 2345678"},
      {PhoneFormat::kNational, "AT", "01 2345678", "01 2345678"},
      {PhoneFormat::kInternational, "AT", "01 2345678", "+43 1 2345678"},
      {PhoneFormat::kNational, "US", "2175550101", "(217) 555-0101"},
      {PhoneFormat::kInternational, "US", "217-555-0102 ext 12", "+1 217-555-0102 ext. 12"},
      {PhoneFormat::kNational, "US", "217-555-0102 ext 12", "(217) 555-0102 ext. 12"},
      {PhoneFormat::kInternational, "US", "+48 12 345 67 89", "+48 12 345 67 89"},
      // What libphonenumber cannot read as a possible number stays as written.
      {PhoneFormat::kInternational, "PL", "123", "123"},
      {PhoneFormat::kInternational, "PL", "call  12 ask for Ann", "call 12 ask for Ann"},
      {PhoneFormat::kNational, "PL", "000", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormatPhoneNumber(c.in, Site(c.format, c.country)), c.out)
        << c.country << " " << c.in;
  }
}

}  // namespace
}  // namespace fm

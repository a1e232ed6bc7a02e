/*
 * Turns a phone text into its printed form by one of two routes. FormatPhoneNumber first drops
 * texts without a usable digit, then either works on the characters alone, with the US mask or
 * blank clean-up, or has libphonenumber parse and format the number. The cleaned-up text is also
 * the fallback when parsing gives no possible number.
 */
#include "locale/phones.h"

#include <phonenumbers/phonenumber.pb.h>
#include <phonenumbers/phonenumberutil.h>

namespace fm {

namespace {

using i18n::phonenumbers::PhoneNumber;
using i18n::phonenumbers::PhoneNumberUtil;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

std::string Digits(std::string_view text) {
  std::string d;
  for (char c : text)
    if (IsDigit(c)) d += c;
  return d;
}

}  // namespace

std::string UsPhoneMask(std::string_view text) {
  std::string d = Digits(text);
  if (d.find_first_not_of('0') == std::string::npos) return "";  // empty, or a value of 0
  if (d.size() < 10) d.insert(0, 10 - d.size(), '0');
  // The recursive call gets exactly ten digits, so it neither pads nor recurses again.
  if (d.size() == 11 && d[0] == '1') return "1-" + UsPhoneMask(d.substr(1));
  std::string extension = d.size() > 10 ? "x" + d.substr(10, 7) : "";
  std::string s = d.substr(0, 3) + "-" + d.substr(3, 3) + "-" + d.substr(6, 4) + extension;
  // Drops one group only: "1234" is padded to "000-000-1234" and comes out as "000-1234".
  if (s.rfind("000-", 0) == 0) s.erase(0, 4);
  return s;
}

bool IsUsFormPhone(std::string_view text) {
  std::string main;
  for (char c : text) {
    // Stopping here keeps extension digits out of the count: "217-555-0102 ext 12" counts as ten,
    // not twelve.
    if (IsAsciiLetter(c) || c == '#' || c == ',') break;  // an extension follows
    if (IsDigit(c)) {
      main += c;
    } else if (!IsBlank(c) && c != '(' && c != ')' && c != '-' && c != '.' && c != '/') {
      return false;  // "+", and every sign a US number is not written with
    }
  }
  return main.size() == 10 || (main.size() == 11 && main[0] == '1');
}

std::string AsWritten(std::string_view text) {
  std::string out;
  bool blank = false;
  for (char c : text) {
    if (IsBlank(c)) {
      blank = true;
      continue;
    }
    // A run of blanks is written only once a further character follows, so trailing blanks vanish;
    // the check on `out` drops leading ones.
    if (blank && !out.empty()) out += ' ';
    blank = false;
    out += c;
  }
  return out;
}

std::string FormatPhoneNumber(std::string_view text, const SiteFormats& formats) {
  if (Digits(text).find_first_not_of('0') == std::string::npos) return "";
  if (formats.phone_format == PhoneFormat::kAsWritten) {
    if (formats.country == "US" && IsUsFormPhone(text)) return UsPhoneMask(text);
    return AsWritten(text);
  }
  const PhoneNumberUtil& util = *PhoneNumberUtil::GetInstance();
  PhoneNumber number;
  const std::string written = AsWritten(text);
  // The possible-number check judges length, not whether the number is assigned, and runs only
  // after a successful parse.
  if (util.Parse(written, formats.country, &number) != PhoneNumberUtil::NO_PARSING_ERROR ||
      !util.IsPossibleNumber(number)) {
    return written;
  }
  std::string out;
  // Compares calling codes, not countries: a Canadian "+1" number counts as own on a US site.
  const bool own_country = number.country_code() == util.GetCountryCodeForRegion(formats.country);
  util.Format(number,
              formats.phone_format == PhoneFormat::kNational && own_country
                  ? PhoneNumberUtil::NATIONAL
                  : PhoneNumberUtil::INTERNATIONAL,
              &out);
  return out;
}

}  // namespace fm

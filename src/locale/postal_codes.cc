#include "locale/postal_codes.h"

#include "locale/phones.h"

namespace fm {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::string_view Trimmed(std::string_view code) {
  const size_t first = code.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  return code.substr(first, code.find_last_not_of(" \t\r\n") - first + 1);
}

bool AllDigits(std::string_view text) {
  for (char c : text)
    if (!IsDigit(c)) return false;
  return true;
}

// The ZIP form of a US-form code: up to five digits padded to five, more to nine as ZIP+4.
std::string ZipForm(std::string_view code) {
  std::string digits;
  for (char c : code)
    if (IsDigit(c)) digits += c;
  if (digits.size() <= 5) return std::string(5 - digits.size(), '0') + digits;
  digits.insert(0, 9 - digits.size(), '0');
  return digits.substr(0, 5) + "-" + digits.substr(5);
}

}  // namespace

bool IsUsFormPostalCode(std::string_view code) {
  code = Trimmed(code);
  if (code.size() == 10 && code[5] == '-')
    return AllDigits(code.substr(0, 5)) && AllDigits(code.substr(6));
  return !code.empty() && code.size() <= 9 && AllDigits(code);
}

std::string PostalCodeText(std::string_view code, const std::string& country) {
  if (country == "US" && IsUsFormPostalCode(code)) return ZipForm(Trimmed(code));
  return AsWritten(code);
}

std::string PostalCodeSlug(std::string_view code, const std::string& country) {
  if (country == "US" && IsUsFormPostalCode(code)) {
    const std::string_view trimmed = Trimmed(code);
    if (trimmed.find_first_not_of("0-") == std::string_view::npos) return "";
    // A ZIP+4 written with its "-" has always given the address its first five digits only.
    return ZipForm(trimmed.size() == 10 ? trimmed.substr(0, 5) : trimmed);
  }
  std::string slug;
  for (char c : code) {
    if (IsDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) slug += c;
  }
  return slug;
}

}  // namespace fm

#include "listing/formatting.h"

#include <cstdlib>

#include "base/numeric.h"

namespace fm {

std::string NullToEmpty(const DbValue& value) { return value.IsNull() ? "" : value.Text(); }

std::string DigitsOnly(std::string_view text) {
  std::string d;
  for (char c : text)
    if (c >= '0' && c <= '9') d += c;
  return d;
}

std::string FormatPhone(std::string_view text) {
  std::string d = DigitsOnly(text);
  if (d.find_first_not_of('0') == std::string::npos) return "";  // empty, or a value of 0
  if (d.size() < 10) d.insert(0, 10 - d.size(), '0');
  if (d.size() == 11 && d[0] == '1') return "1-" + FormatPhone(d.substr(1));
  std::string extension = d.size() > 10 ? "x" + d.substr(10, 7) : "";
  std::string s = d.substr(0, 3) + "-" + d.substr(3, 3) + "-" + d.substr(6, 4) + extension;
  if (s.rfind("000-", 0) == 0) s.erase(0, 4);
  return s;
}

std::string FormatZip(int32_t number) {
  if (number == 0) return "";
  std::string t = IntText(std::llabs(static_cast<long long>(number)));
  if (t.size() <= 5) return std::string(5 - t.size(), '0') + t;
  if (t.size() < 9) t.insert(0, 9 - t.size(), '0');
  return t.substr(0, 5) + "-" + t.substr(t.size() - 4);
}

std::string SlugChars(std::string_view text) {
  std::string s;
  for (char c : text)
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == ' ')
      s += c;
  return s;
}

bool IsBlank(const DbValue& value) {
  if (value.IsNull() || value.IsEmpty()) return true;
  if (!value.IsText()) return false;
  return value.get<std::string>().empty();
}

}  // namespace fm

namespace fm {

bool IsPresent(std::string_view text) {
  return text.find_first_not_of(" \t\r\n") != std::string_view::npos;
}

std::string JoinPresent(const std::vector<std::string>& parts, std::string_view separator) {
  std::string line;
  bool any = false;
  for (const std::string& part : parts) {
    if (!IsPresent(part)) continue;
    if (any) line += separator;
    line += part;
    any = true;
  }
  return line;
}

}  // namespace fm

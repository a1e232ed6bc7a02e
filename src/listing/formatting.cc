#include "listing/formatting.h"

#include <iconv.h>
#include <locale.h>
#include <wctype.h>

#include <cstdlib>

#include "base/numeric.h"
#include "base/text.h"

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

namespace {

bool IsSlugChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == ' ';
}

// Greek and Cyrillic letters in Latin, as street signs and passports write them; the C library
// has no reading for these two alphabets.
const char* GreekOrCyrillicInLatin(char32_t lower) {
  static const char* const kGreek[] = {// U+03B1 alpha to U+03C9 omega
                                       "a", "v", "g", "d", "e",  "z",  "i", "th", "i",
                                       "k", "l", "m", "n", "x",  "o",  "p", "r",  "s",
                                       "s", "t", "y", "f", "ch", "ps", "o"};
  static const char* const kCyrillic[] = {
      // U+0430 a to U+044F ya
      "a", "b", "v", "g", "d", "e",  "zh", "z",  "i",  "y",    "k", "l", "m", "n", "o",  "p",
      "r", "s", "t", "u", "f", "kh", "ts", "ch", "sh", "shch", "",  "y", "",  "e", "yu", "ya"};
  if (lower >= 0x3B1 && lower <= 0x3C9) return kGreek[lower - 0x3B1];
  switch (lower) {  // Greek letters with accents and diaereses
    case 0x3AC:
      return "a";
    case 0x3AD:
      return "e";
    case 0x3AE:
    case 0x3AF:
    case 0x3CA:
    case 0x390:
      return "i";
    case 0x3CC:
    case 0x3CE:
      return "o";
    case 0x3CD:
    case 0x3CB:
    case 0x3B0:
      return "y";
    default:
      break;
  }
  if (lower >= 0x430 && lower <= 0x44F) return kCyrillic[lower - 0x430];
  switch (lower) {
    case 0x451:
      return "e";  // yo
    case 0x454:
      return "ye";  // Ukrainian ye
    case 0x456:
      return "i";  // Ukrainian and Belarusian i
    case 0x457:
      return "yi";
    case 0x491:
      return "g";
    case 0x45E:
      return "u";  // Belarusian short u
    default:
      return nullptr;
  }
}

// The C library's ASCII reading of a letter or digit ("e" for é, "L" for Ł, "ss" for ß), through
// a locale of its own; "" for other signs and for letters it has no reading of.
std::string LatinReading(char32_t cp) {
  static const locale_t locale = newlocale(LC_ALL_MASK, "C.UTF-8", static_cast<locale_t>(0));
  if (locale == static_cast<locale_t>(0)) return "";
  if (!iswalnum_l(static_cast<wint_t>(cp), locale)) return "";
  std::string character;
  AppendUtf8(&character, cp);
  const locale_t previous = uselocale(locale);
  std::string out;
  iconv_t cd = iconv_open("ASCII//TRANSLIT", "UTF-8");
  if (cd != reinterpret_cast<iconv_t>(-1)) {
    std::string in = character;
    char buffer[16];
    char* in_at = in.data();
    size_t in_left = in.size();
    char* out_at = buffer;
    size_t out_left = sizeof buffer;
    if (iconv(cd, &in_at, &in_left, &out_at, &out_left) != static_cast<size_t>(-1)) {
      out.assign(buffer, static_cast<size_t>(out_at - buffer));
    }
    iconv_close(cd);
  }
  uselocale(previous);
  return out;
}

}  // namespace

std::string SlugChars(std::string_view text) {
  std::string s;
  for (size_t i = 0; i < text.size();) {
    char32_t cp = 0;
    const size_t len = NextCharacter(text, i, &cp);
    if (cp < 0x80) {
      if (IsSlugChar(static_cast<char>(cp))) s += static_cast<char>(cp);
    } else if (const char* latin =
                   GreekOrCyrillicInLatin(CodePoints(LCase(text.substr(i, len)))[0])) {
      s += latin;
    } else {
      // A letter the C library cannot read ("?") leaves nothing.
      for (char c : LatinReading(cp)) {
        if (IsSlugChar(c)) s += c;
      }
    }
    i += len;
  }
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

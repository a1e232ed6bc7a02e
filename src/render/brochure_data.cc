#include "render/brochure_data.h"

#include <algorithm>
#include <cctype>
#include <limits>
#include <map>
#include <optional>
#include <vector>

#include "base/files.h"
#include "base/numeric.h"
#include "base/run_error.h"
#include "base/text.h"
#include "listing/listing_paths.h"

namespace fm {

namespace {

// A data file is a page of form fields; anything near this size is not one.
constexpr size_t kMaxDataFileBytes = size_t(64) << 20;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The text between `attribute` + '"' (any case) and the next '"'; "" when either is missing.
std::string QuotedAttribute(std::string_view line, std::string_view attribute) {
  size_t p = FindNoCase(line, attribute);
  if (p == std::string_view::npos) return std::string();
  size_t start = p + attribute.size();
  size_t q = line.find('"', start);
  if (q == std::string_view::npos) return std::string();
  return std::string(line.substr(start, q - start));
}

// The code point a character reference names, from the text between "&#" and ";": decimal
// digits, or "x" and hexadecimal digits. Nothing for a reference that names no character (no
// digits, other characters, 0, a surrogate, past U+10FFFF). 128 to 159 name the characters
// Windows-1252 has there, as browsers read them (&#150; is an en dash).
std::optional<char32_t> ReferencedCharacter(std::string_view digits) {
  int base = 10;
  if (!digits.empty() && (digits[0] == 'x' || digits[0] == 'X')) {
    base = 16;
    digits.remove_prefix(1);
  }
  if (digits.empty()) return std::nullopt;
  uint32_t code = 0;
  for (char c : digits) {
    int v = -1;
    if (c >= '0' && c <= '9') v = c - '0';
    if (base == 16 && c >= 'a' && c <= 'f') v = c - 'a' + 10;
    if (base == 16 && c >= 'A' && c <= 'F') v = c - 'A' + 10;
    if (v < 0) return std::nullopt;
    code = code * base + v;
    if (code > 0x10FFFF) return std::nullopt;
  }
  if (code == 0 || (code >= 0xD800 && code <= 0xDFFF)) return std::nullopt;
  if (code >= 0x80 && code <= 0x9F) return Cp1252ToUnicode(static_cast<unsigned char>(code));
  return static_cast<char32_t>(code);
}

// Decodes character references ("&#233;", "&#x142;") in place, as UTF-8. One that names no
// character stays as written. Reading goes on after each reference or "&" in one pass over the
// text, so a decoded character never starts a new reference, and a value of many references
// costs no more than its length.
void DecodeReferences(std::string* value) {
  if (value->find("&#") == std::string::npos) return;
  const std::string& in = *value;
  std::string out;
  out.reserve(in.size());
  size_t semi = std::string::npos;  // the first ";" at or after the last "&#" looked at
  bool semi_known = false;
  size_t i = 0;
  while (i < in.size()) {
    if (in.compare(i, 2, "&#") != 0) {
      out += in[i++];
      continue;
    }
    if (!semi_known || (semi != std::string::npos && semi < i)) {
      semi = in.find(';', i);
      semi_known = true;
    }
    // Without a ";" further on, nothing more can be a reference.
    if (semi == std::string::npos) {
      out.append(in, i, std::string::npos);
      break;
    }
    const size_t first = i + 2;
    // A reference is short (leading zeros allowed); a ";" far on ends some other text.
    const std::optional<char32_t> cp =
        semi - first <= 32 ? ReferencedCharacter(std::string_view(in).substr(first, semi - first))
                           : std::nullopt;
    if (cp) {
      AppendUtf8(&out, *cp);
      i = semi + 1;
    } else {
      out += in[i++];
    }
  }
  *value = std::move(out);
}

// Whether the whole text (blanks around it allowed) reads as one number, as a field name's tail
// must for a numbered feature.
bool IsWholeNumber(std::string_view s) {
  size_t i = 0, n = s.size();
  while (i < n && (s[i] == ' ' || s[i] == '\t')) ++i;
  while (n > i && (s[n - 1] == ' ' || s[n - 1] == '\t')) --n;
  s = s.substr(i, n - i);
  if (s.empty()) return false;
  size_t k = 0;
  if (s[0] == '&' && s.size() > 2) {
    char base = static_cast<char>(std::toupper(static_cast<unsigned char>(s[1])));
    if (base == 'H' || base == 'O') {
      for (k = 2; k < s.size(); ++k) {
        char c = s[k];
        bool ok = base == 'H' ? std::isxdigit(static_cast<unsigned char>(c)) != 0
                              : (c >= '0' && c <= '7');
        if (!ok) return false;
      }
      return true;
    }
  }
  if (s[k] == '+' || s[k] == '-') ++k;
  size_t digits = 0;
  while (k < s.size() && IsDigit(s[k])) ++k, ++digits;
  if (k < s.size() && s[k] == '.') {
    ++k;
    while (k < s.size() && IsDigit(s[k])) ++k, ++digits;
  }
  if (digits == 0) return false;
  if (k < s.size() && (s[k] == 'e' || s[k] == 'E' || s[k] == 'd' || s[k] == 'D')) {
    ++k;
    if (k < s.size() && (s[k] == '+' || s[k] == '-')) ++k;
    size_t exp_digits = 0;
    while (k < s.size() && IsDigit(s[k])) ++k, ++exp_digits;
    if (exp_digits == 0) return false;
  }
  return k == s.size();
}

// The number a field name's tail stands for, rounded half to even. A negative or non-finite
// number has no place in a table that starts at 0 and ends the drawing.
double TableIndex(std::string_view tail) {
  double number = RoundHalfEven(NumericValue(tail));
  if (!(number >= 0 && number <= std::numeric_limits<double>::max())) {
    RaiseRunError(kErrSubscript);
  }
  return number;
}

}  // namespace

std::string BrochureDataPath(const std::string& doc, const ListingIdentity& listing,
                             const std::string& brochure_name) {
  return BrochureDataFolder(doc, listing.key, listing.number) + brochure_name;
}


void HiddenFieldValue(std::string_view line, std::string* name, std::string* value) {
  *name = QuotedAttribute(line, "name=\"");
  *value = QuotedAttribute(line, "value=\"");
  DecodeReferences(value);
}

BrochureData ParseBrochureData(std::string_view bytes, FeatureRule rule) {
  // Read as UTF-8 after a byte-order mark or when well-formed, else as Windows-1252, a line at a
  // time: line ends are the same bytes either way, and the file is not copied whole.
  const bool bom = bytes.substr(0, 3) == "\xEF\xBB\xBF";
  if (bom) bytes.remove_prefix(3);
  const bool utf8 = bom || IsUtf8(bytes);
  BrochureData data;
  // kNumbered: the texts of the lowest numbers (as many as are kept), and every number with
  // whether its last field is blank (written as -1 - number), to count what is not kept.
  std::map<double, std::string> numbered;
  std::vector<double> numbers;
  ForEachLine(bytes, [&](std::string_view raw) {
    if (FindNoCase(raw, "type=\"hidden\"") == std::string_view::npos) return;
    std::string converted;
    if (!utf8) converted = Cp1252ToUtf8(raw);
    const std::string_view line = utf8 ? raw : std::string_view(converted);
    std::string name, value;
    HiddenFieldValue(line, &name, &value);
    std::string_view n(name);
    if (StartsWithNoCase(n, "feat")) {
      std::string_view tail = n.substr(4);
      if (value.size() > kKeptFeatureBytes) {
        std::string_view kept(value);
        kept.remove_prefix(std::min(kept.find_first_not_of(' '), kept.size()));
        value = std::string(kept.substr(0, kKeptFeatureBytes));
      }
      if (rule == FeatureRule::kFileOrder) {
        // Past what any page can show a feature is only counted.
        if (data.features.size() < kKeptFeatures) {
          data.features.push_back(std::move(value));
        } else if (!Trim(value).empty()) {
          ++data.features_not_kept;
        }
      } else if (IsWholeNumber(tail)) {
        const double number = TableIndex(tail);
        numbers.push_back(Trim(value).empty() ? -1 - number : number);
        auto it = numbered.find(number);
        if (it != numbered.end()) {
          it->second = std::move(value);
        } else if (numbered.size() < kKeptFeatures || number < numbered.rbegin()->first) {
          numbered[number] = std::move(value);
          if (numbered.size() > kKeptFeatures) numbered.erase(std::prev(numbered.end()));
        }
      }
    } else if (StartsWithNoCase(n, "ind")) {
      const double index = TableIndex(n.substr(3));
      data.ind[index] = CLng(NumericValue(value));
    } else if (StartsWithNoCase(n, "map")) {
      data.map.push_back(CLng(NumericValue(value)));
    }
  });
  for (auto& [number, feature] : numbered) {
    if (!Trim(feature).empty()) data.features.push_back(std::move(feature));
  }
  if (rule == FeatureRule::kNumbered && !numbers.empty()) {
    // The last field of each number decides; the features with text not among those kept.
    auto number_of = [](double v) { return v < 0 ? -1 - v : v; };
    std::stable_sort(numbers.begin(), numbers.end(),
                     [&](double a, double b) { return number_of(a) < number_of(b); });
    size_t with_text = 0;
    for (size_t i = 0; i < numbers.size(); ++i) {
      const bool last =
          i + 1 == numbers.size() || number_of(numbers[i + 1]) != number_of(numbers[i]);
      if (last && numbers[i] >= 0) ++with_text;
    }
    data.features_not_kept = with_text - data.features.size();
  }
  return data;
}

BrochureData ReadBrochureData(const std::string& path, FeatureRule rule) {
  std::string text;
  if (!ReadWholeFile(path, &text, kMaxDataFileBytes)) {
    RaiseRunError(kErrPathAccess);
  }
  return ParseBrochureData(text, rule);
}

}  // namespace fm

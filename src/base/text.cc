/*
 * Converts text between UTF-8, code points and Windows-1252, changes its case, and searches, trims
 * and splits it. Character walking rests mainly on NextCharacter, which takes a byte that starts
 * no valid UTF-8 sequence as one Windows-1252 character, so mixed or damaged text can still be
 * walked to its end. LCase and UCase pass a byte rule and a Unicode rule to ChangeCase, which
 * picks one for each character. The NoCase functions work on bytes and fold ASCII letters only.
 */
#include "base/text.h"

#include <locale.h>
#include <wctype.h>

#include <array>

namespace fm {
namespace {

// Code points of the bytes 0x80 to 0x9F; the five undefined ones map to themselves.
constexpr std::array<char32_t, 32> kHigh = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

unsigned char LowerByte(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return c + 32;
  // Capitals C0 to DE stand 32 below their small letters; D7 is the multiplication sign and has no
  // case.
  if ((c >= 0xC0 && c <= 0xDE && c != 0xD7)) return c + 32;
  // These three pairs lie 16 apart: 8A (Š) goes with 9A (š).
  if (c == 0x8A || c == 0x8C || c == 0x8E) return c + 16;
  if (c == 0x9F) return 0xFF;
  return c;
}

unsigned char UpperByte(unsigned char c) {
  if (c >= 'a' && c <= 'z') return c - 32;
  // The reverse of LowerByte, with F7, the division sign, left out. DF (ß) has no capital in the
  // code page and stays.
  if ((c >= 0xE0 && c <= 0xFE && c != 0xF7)) return c - 32;
  if (c == 0x9A || c == 0x9C || c == 0x9E) return c - 16;
  if (c == 0xFF) return 0x9F;
  return c;
}

}  // namespace

char32_t Cp1252ToUnicode(unsigned char byte) {
  if (byte >= 0x80 && byte <= 0x9F) return kHigh[byte - 0x80];
  return byte;
}

int UnicodeToCp1252(char32_t cp) {
  if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<int>(cp);
  // Only the 32 bytes from 80 to 9F need a search: U+20AC is entry 0 and gives 0x80. A code point
  // without a byte gives -1.
  for (int i = 0; i < 32; ++i) {
    if (kHigh[i] == cp) return 0x80 + i;
  }
  return -1;
}

// Decodes the character at `at`, which must lie inside `s`, and returns the bytes it took. That is
// at least 1, so loops adding the result always advance.
size_t NextCharacter(std::string_view s, size_t at, char32_t* cp) {
  const unsigned char c = s[at];
  if (c < 0x80) {
    *cp = c;
    return 1;
  }
  // Lead bytes C2-F4 only: C0 and C1 could only start overlong forms, F5 and above pass U+10FFFF.
  const size_t len = c >= 0xC2 && c <= 0xDF   ? 2
                     : c >= 0xE0 && c <= 0xEF ? 3
                     : c >= 0xF0 && c <= 0xF4 ? 4
                                              : 0;
  if (len != 0 && at + len <= s.size()) {
    // The mask keeps the lead byte's payload bits: 1F, 0F or 07 for two, three or four bytes. C3
    // A9 gives 3, then 3 << 6 | 0x29, which is E9 (é).
    char32_t v = c & (0x7F >> len);
    bool ok = true;
    for (size_t k = 1; k < len && ok; ++k) {
      const unsigned char t = s[at + k];
      ok = (t & 0xC0) == 0x80;
      v = (v << 6) | (t & 0x3F);
    }
    // A value below the least its length is meant for is an overlong form: E0 80 80 decodes to 0
    // and is refused.
    const char32_t least = len == 2 ? 0x80 : len == 3 ? 0x800 : 0x10000;
    if (ok && v >= least && v <= 0x10FFFF && !(v >= 0xD800 && v <= 0xDFFF)) {
      *cp = v;
      return len;
    }
  }
  *cp = Cp1252ToUnicode(c);
  // Only this byte is used up and the next ones are looked at afresh: E9 followed by "t" reads as
  // é, then t.
  return 1;
}

std::u32string CodePoints(std::string_view text) {
  std::u32string out;
  // Each code point takes at least one byte, so the byte count is room enough.
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    char32_t cp = 0;
    i += NextCharacter(text, i, &cp);
    out.push_back(cp);
  }
  return out;
}

size_t CharacterCount(std::string_view text) {
  size_t count = 0;
  for (size_t i = 0; i < text.size(); ++count) {
    char32_t cp = 0;
    i += NextCharacter(text, i, &cp);
  }
  return count;
}

// Returns the byte length of the first `n` characters, so a cut there never splits one. For "éa"
// in UTF-8 and n = 1 it gives 2; with fewer than n characters it gives the whole size.
size_t CharacterPrefix(std::string_view text, size_t n) {
  size_t i = 0;
  for (size_t k = 0; k < n && i < text.size(); ++k) {
    char32_t cp = 0;
    i += NextCharacter(text, i, &cp);
  }
  return i;
}

void AppendUtf8(std::string* out, char32_t cp) {
  // Surrogates and values past the last code point have no UTF-8 form and become the replacement
  // character.
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
  if (cp < 0x80) {
    out->push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    // Four, six and six bits: U+20AC becomes E2 82 AC.
    out->push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

bool IsUtf8(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    char32_t cp = 0;
    const size_t len = NextCharacter(text, i, &cp);
    // A length of 1 for a byte of 80 or above can only come from NextCharacter's Windows-1252
    // fallback.
    if (len == 1 && static_cast<unsigned char>(text[i]) >= 0x80) return false;
    i += len;
  }
  return true;
}

std::string TextFileToUtf8(std::string_view bytes) {
  // A byte order mark settles the encoding; it is dropped and the rest copied unchecked.
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") return std::string(bytes.substr(3));
  // UTF-8 has to be tried first, because every byte string can be read as Windows-1252. One
  // invalid sequence sends the whole text that way.
  if (IsUtf8(bytes)) return std::string(bytes);
  return Cp1252ToUtf8(bytes);
}

// Has its own decoder because stray bytes are to become "?" here, where NextCharacter would read
// them as Windows-1252. A whole character that the code page lacks also becomes a single "?".
std::string Utf8ToCp1252(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    unsigned char c = s[i];
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
      ++i;
      continue;
    }
    int len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 0;
    // Catches a continuation byte with no lead, a lead of F8 or above, and a sequence cut off by
    // the end of the text.
    if (len == 0 || c >= 0xF8 || i + len > s.size()) {
      out.push_back('?');
      ++i;
      continue;
    }
    char32_t cp = c & (0x7F >> len);
    bool ok = true;
    for (int k = 1; k < len; ++k) {
      unsigned char t = s[i + k];
      if ((t & 0xC0) != 0x80) {
        ok = false;
        break;
      }
      cp = (cp << 6) | (t & 0x3F);
    }
    if (!ok) {
      out.push_back('?');
      // Steps over the lead byte alone, so a plain character that broke the sequence is still
      // copied.
      ++i;
      continue;
    }
    int b = UnicodeToCp1252(cp);
    out.push_back(b < 0 ? '?' : static_cast<char>(b));
    i += len;
  }
  return out;
}

std::string Cp1252ToUtf8(std::string_view s) {
  std::string out;
  out.reserve(s.size() + s.size() / 4);
  // The unsigned type matters: a negative char would not convert to the right code point.
  for (unsigned char c : s) {
    char32_t cp = Cp1252ToUnicode(c);
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      // No four-byte case is needed, as the highest code point in kHigh is U+2122.
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
  return out;
}

namespace {

// The C library's Unicode case tables, through a locale of their own so that the process's
// locale does not matter. Null when the C library has no UTF-8 locale (then only the characters
// of Windows-1252 change case).
locale_t Utf8Locale() {
  // Made once, at first use, and kept for the life of the process.
  static const locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
  return locale;
}

// A text with each character's case changed: the characters Windows-1252 holds as that code
// page's case rules have always changed them, every other character by the Unicode tables.
std::string ChangeCase(std::string_view text, unsigned char (*byte_rule)(unsigned char),
                       wint_t (*unicode_rule)(wint_t, locale_t)) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    char32_t cp = 0;
    const size_t len = NextCharacter(text, i, &cp);
    // Characters of the code page keep to its rules even where Unicode differs: the micro sign
    // stays itself in upper case instead of turning into a Greek capital mu.
    const int byte = UnicodeToCp1252(cp);
    if (byte >= 0) {
      cp = Cp1252ToUnicode(byte_rule(static_cast<unsigned char>(byte)));
    } else if (Utf8Locale() != static_cast<locale_t>(0)) {
      cp = static_cast<char32_t>(unicode_rule(static_cast<wint_t>(cp), Utf8Locale()));
    }
    // The result is UTF-8 throughout, even where the input held single Windows-1252 bytes.
    AppendUtf8(&out, cp);
    i += len;
  }
  return out;
}

unsigned char AsciiLower(unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; }

}  // namespace

std::string LCase(std::string_view text) { return ChangeCase(text, LowerByte, towlower_l); }

namespace {

// Greek typography writes capitals without the tonos (ΣΠΊΤΙ is ΣΠΙΤΙ): the capital a Greek
// character takes in upper case, keeping a dialytika (ΐ is Ϊ); 0 for a character that is not one
// of those.
char32_t GreekCapitalWithoutTonos(char32_t cp) {
  // Small letters are listed too because some reach this point unchanged: ΐ and ΰ have no single
  // capital, and without a UTF-8 locale no Greek letter is changed by ChangeCase.
  switch (cp) {
    case U'\u0386': case U'\u03AC': return U'\u0391';  // Ά ά
    case U'\u0388': case U'\u03AD': return U'\u0395';  // Έ έ
    case U'\u0389': case U'\u03AE': return U'\u0397';  // Ή ή
    case U'\u038A': case U'\u03AF': return U'\u0399';  // Ί ί
    case U'\u038C': case U'\u03CC': return U'\u039F';  // Ό ό
    case U'\u038E': case U'\u03CD': return U'\u03A5';  // Ύ ύ
    case U'\u038F': case U'\u03CE': return U'\u03A9';  // Ώ ώ
    case U'\u0390': return U'\u03AA';                     // ΐ
    case U'\u03B0': return U'\u03AB';                     // ΰ
    default: return 0;
  }
}

// The range takes in every character that GreekCapitalWithoutTonos replaces, so UCase may return
// early when none is found.
bool IsGreekLetter(char32_t cp) { return cp >= U'\u0386' && cp <= U'\u03CE'; }

}  // namespace

std::string UCase(std::string_view text) {
  const std::string upper = ChangeCase(text, UpperByte, towupper_l);
  // Greek letters only when there are any: every other text comes back as it was changed.
  bool greek = false;
  for (size_t i = 0; i < upper.size() && !greek;) {
    char32_t cp = 0;
    i += NextCharacter(upper, i, &cp);
    greek = IsGreekLetter(cp);
  }
  if (!greek) return upper;
  std::string out;
  out.reserve(upper.size());
  char32_t previous = 0;
  for (size_t i = 0; i < upper.size();) {
    char32_t cp = 0;
    const size_t len = NextCharacter(upper, i, &cp);
    // A tonos written as a combining accent after a Greek capital goes as well.
    if (!((cp == U'\u0301' || cp == U'\u0384') && IsGreekLetter(previous))) {
      const char32_t bare = GreekCapitalWithoutTonos(cp);
      AppendUtf8(&out, bare != 0 ? bare : cp);
      // Not updated for a dropped accent, so a second accent after the same letter is dropped as
      // well.
      previous = cp;
    }
    i += len;
  }
  return out;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  // Folding ASCII never changes a length, so texts of different sizes cannot be equal.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  }
  return true;
}

size_t FindNoCase(std::string_view hay, std::string_view needle, size_t from) {
  // An empty needle is found at `from` itself, up to and including the end of the text.
  if (needle.empty()) return from <= hay.size() ? from : std::string_view::npos;
  if (hay.size() < needle.size()) return std::string_view::npos;
  // Positions are byte offsets. A `from` too near the end for the needle to fit gives npos.
  for (size_t i = from; i + needle.size() <= hay.size(); ++i) {
    if (EqualsNoCase(hay.substr(i, needle.size()), needle)) return i;
  }
  return std::string_view::npos;
}

bool ContainsNoCase(std::string_view hay, std::string_view needle) {
  return FindNoCase(hay, needle) != std::string_view::npos;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && EqualsNoCase(text.substr(0, prefix.size()), prefix);
}

// Only the space character is trimmed, here and in RTrim and Trim; tabs and line ends stay.
std::string LTrim(std::string_view t) {
  size_t a = 0;
  while (a < t.size() && t[a] == ' ') ++a;
  return std::string(t.substr(a));
}

std::string RTrim(std::string_view t) {
  size_t b = t.size();
  while (b > 0 && t[b - 1] == ' ') --b;
  return std::string(t.substr(0, b));
}

std::string Trim(std::string_view t) {
  size_t a = 0, b = t.size();
  while (a < b && t[a] == ' ') ++a;
  while (b > a && t[b - 1] == ' ') --b;
  return std::string(t.substr(a, b - a));
}

// The pieces are views into `text`, whose characters must outlive them. Empty pieces are kept:
// "a,,b" at "," gives "a", "" and "b", and an empty text gives one empty piece.
std::vector<std::string_view> SplitAt(std::string_view text, char by) {
  std::vector<std::string_view> pieces;
  size_t from = 0;
  for (size_t at = text.find(by); at != std::string_view::npos; at = text.find(by, from)) {
    pieces.push_back(text.substr(from, at - from));
    from = at + 1;
  }
  pieces.push_back(text.substr(from));
  return pieces;
}

std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to) {
  // An empty `from` would match at every position without moving on, and the loop would not end.
  if (from.empty()) return std::string(text);
  std::string out;
  size_t pos = 0;
  while (true) {
    size_t hit = text.find(from, pos);
    if (hit == std::string_view::npos) break;
    out.append(text.substr(pos, hit - pos));
    out.append(to);
    // The search goes on behind the match in the source, so inserted text is not searched again:
    // "aaa" with "aa" replaced by "a" gives "aa".
    pos = hit + from.size();
  }
  out.append(text.substr(pos));
  return out;
}

// Spells out CR and LF as a backslash and a letter, so the result has neither. Backslashes already
// present are not doubled, so the original cannot always be restored.
std::string OneLine(std::string_view message) {
  std::string out;
  out.reserve(message.size());
  for (char c : message) {
    if (c == '\r') {
      out += "\\r";
    } else if (c == '\n') {
      out += "\\n";
    } else {
      out.push_back(c);
    }
  }
  return out;
}

}  // namespace fm

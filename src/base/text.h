// Texts are std::string of Windows-1252 bytes: one character is one byte, so picture bytes pass
// through texts unchanged. Conversions to and from Unicode happen only at the edges.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace fm {

// The Unicode code point of a Windows-1252 byte (undefined bytes map to themselves).
char32_t Cp1252ToUnicode(unsigned char byte);
// The Windows-1252 byte of a code point, or -1 when the code page has none.
int UnicodeToCp1252(char32_t code_point);

// UTF-8 bytes to a Windows-1252 text; a character outside the code page, or a broken sequence,
// becomes "?".
std::string Utf8ToCp1252(std::string_view utf8);
// A Windows-1252 text to UTF-8.
std::string Cp1252ToUtf8(std::string_view text);

// The character that starts at byte `at` of a text read as UTF-8: its code point in `*cp` and its
// length in bytes (at least 1). A byte that starts no well-formed sequence (a stray continuation
// byte, a cut or overlong sequence, a surrogate, a value past U+10FFFF) is one character of its
// own, read as Windows-1252, so that no byte is ever lost or skipped.
size_t NextCharacter(std::string_view text, size_t at, char32_t* cp);
// Every character of a text, as NextCharacter reads them.
std::u32string CodePoints(std::string_view text);
// Appends the UTF-8 form of a code point (U+FFFD for a surrogate or a value past U+10FFFF).
void AppendUtf8(std::string* out, char32_t cp);

// Letter case of Windows-1252 texts (ASCII and the accented letters of the code page).
std::string LCase(std::string_view text);
std::string UCase(std::string_view text);
bool EqualsNoCase(std::string_view a, std::string_view b);
// Position of `needle` in `hay` at or after `from`, without regard to letter case; npos if none.
size_t FindNoCase(std::string_view hay, std::string_view needle, size_t from = 0);
bool ContainsNoCase(std::string_view hay, std::string_view needle);
bool StartsWithNoCase(std::string_view text, std::string_view prefix);

// Removes blanks (only the character " ") at both ends, at the start or at the end.
std::string Trim(std::string_view text);
std::string LTrim(std::string_view text);
std::string RTrim(std::string_view text);

// The pieces of `text` between every `by`, in order: two in a row give an empty piece, and a
// text without one is one piece (an empty text too).
std::vector<std::string_view> SplitAt(std::string_view text, char by);

// Replaces every occurrence of `from` (non-empty) by `to`, scanning left to right once.
std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to);

// A message made safe for a one-line log entry: CR and LF become the two characters "\r", "\n".
std::string OneLine(std::string_view message);

}  // namespace fm

// Texts are std::string of UTF-8: what the catalog and the data files hold is turned into UTF-8
// where it is read, and everything that leaves the program is UTF-8. Reading is lenient: a byte
// that starts no well-formed sequence counts as one Windows-1252 character (see NextCharacter).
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
// How many characters a text has, as NextCharacter reads them.
size_t CharacterCount(std::string_view text);
// The length in bytes of the text's first `n` characters (all of it when it has fewer).
size_t CharacterPrefix(std::string_view text, size_t n);
// Appends the UTF-8 form of a code point (U+FFFD for a surrogate or a value past U+10FFFF).
void AppendUtf8(std::string* out, char32_t cp);

// Whether every byte above 127 of the text belongs to a well-formed UTF-8 sequence.
bool IsUtf8(std::string_view text);
// A text file's bytes as UTF-8: after a UTF-8 byte-order mark (dropped), or when the bytes are
// well-formed UTF-8, as they stand; otherwise read as Windows-1252, what editors of old saved.
std::string TextFileToUtf8(std::string_view bytes);

// Letter case of UTF-8 texts: every character with a case changes (Ł to ł, Ε to ε, Ё to ё),
// those of Windows-1252 as that code page has them (ß and µ stay as they are). Greek capitals
// drop the tonos, as Greek typography writes them (σπίτι to ΣΠΙΤΙ, ΐ to Ϊ).
std::string LCase(std::string_view text);
std::string UCase(std::string_view text);
// Comparison and search without regard to the case of ASCII letters, for keywords and names of
// fields, attributes and headers; other bytes compare as they are.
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

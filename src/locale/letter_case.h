// Upper and lower case as a locale writes them, through ICU's full case mapping.
#pragma once

#include <string>
#include <string_view>

namespace fm {

// The text in capitals. Turkish and Azerbaijani ("tr", "az") write the capital of i as İ and of ı
// as I; Lithuanian ("lt") keeps its dot above where it must. Every other locale uses Greek
// typography's capitals for Greek letters, which drop the tonos (σπίτι gives ΣΠΙΤΙ, ΐ gives Ϊ),
// and Unicode's capitals for every other letter: ß gives SS and µ gives Μ (Greek capital mu).
// Greek keeps the accent on the word ή ("or") alone (Ή), to tell it from the article η. Bytes that
// are not UTF-8 are read as Windows-1252. Both functions give the result in Unicode's composed
// form (NFC): a letter and a combining accent that have a precomposed letter become that letter.
std::string UpperCase(std::string_view text, const std::string& locale);
// The text in small letters: Turkish and Azerbaijani I gives ı, İ gives i; a Greek capital sigma
// at the end of a word gives ς.
std::string LowerCase(std::string_view text, const std::string& locale);

}  // namespace fm

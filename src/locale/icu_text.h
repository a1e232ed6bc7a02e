// UTF-8 and ICU's UnicodeString, and ICU locales from BCP 47 tags, for the files of this folder.
#pragma once

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <string>
#include <string_view>

namespace fm {

// The UTF-8 text as ICU's string; bytes that are not UTF-8 are read as Windows-1252, as the rest of
// the program reads them.
icu::UnicodeString ToIcu(std::string_view utf8);
std::string FromIcu(const icu::UnicodeString& text);
// The ICU locale of a BCP 47 tag; ICU's root locale for a tag that is not well formed.
icu::Locale IcuLocale(const std::string& tag);

}  // namespace fm

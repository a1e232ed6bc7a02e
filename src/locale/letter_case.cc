#include "locale/letter_case.h"

#include "locale/icu_text.h"

namespace fm {

namespace {

// The locale whose case rules a text follows: the languages with rules of their own for Latin
// letters keep them; every other takes Greek's, which differ from Unicode's defaults only for
// Greek letters (capitals without the tonos), so that a Greek word is set in capitals as Greek
// typography sets it whatever the site's language.
icu::Locale CaseLocale(const std::string& tag) {
  const icu::Locale locale = IcuLocale(tag);
  const std::string language = locale.getLanguage();
  if (language == "tr" || language == "az" || language == "lt") return locale;
  return icu::Locale("el");
}

}  // namespace

std::string UpperCase(std::string_view text, const std::string& locale) {
  icu::UnicodeString s = ToIcu(text);
  return FromIcu(s.toUpper(CaseLocale(locale)));
}

std::string LowerCase(std::string_view text, const std::string& locale) {
  icu::UnicodeString s = ToIcu(text);
  return FromIcu(s.toLower(CaseLocale(locale)));
}

}  // namespace fm

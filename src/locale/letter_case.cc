#include "locale/letter_case.h"

#include <unicode/normalizer2.h>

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

// The text with precomposed letters where Unicode has them: full case mapping may leave a
// letter and a combining accent (the Greek word ή gives Η + U+0301), which a face draws best as
// the one precomposed letter (Ή).
std::string Composed(const icu::UnicodeString& text) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
  if (U_FAILURE(status)) return FromIcu(text);
  const icu::UnicodeString composed = nfc->normalize(text, status);
  return U_SUCCESS(status) ? FromIcu(composed) : FromIcu(text);
}

}  // namespace

std::string UpperCase(std::string_view text, const std::string& locale) {
  icu::UnicodeString s = ToIcu(text);
  return Composed(s.toUpper(CaseLocale(locale)));
}

std::string LowerCase(std::string_view text, const std::string& locale) {
  icu::UnicodeString s = ToIcu(text);
  return Composed(s.toLower(CaseLocale(locale)));
}

}  // namespace fm

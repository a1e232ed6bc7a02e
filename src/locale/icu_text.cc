/*
 * Converts between UTF-8 and ICU's UTF-16 strings and looks up locales, replacing unusable input
 * with a fallback instead of reporting an error.
 */
#include "locale/icu_text.h"

#include "base/text.h"

namespace fm {

icu::UnicodeString ToIcu(std::string_view utf8) {
  const std::string text = IsUtf8(utf8) ? std::string(utf8) : Cp1252ToUtf8(utf8);
  return icu::UnicodeString::fromUTF8(
      icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

std::string FromIcu(const icu::UnicodeString& text) {
  std::string out;
  // toUTF8String appends, so out must start empty.
  text.toUTF8String(out);
  return out;
}

icu::Locale IcuLocale(const std::string& tag) {
  UErrorCode status = U_ZERO_ERROR;
  icu::Locale locale = icu::Locale::forLanguageTag(tag, status);
  if (U_FAILURE(status) || locale.isBogus()) return icu::Locale::getRoot();
  return locale;
}

}  // namespace fm

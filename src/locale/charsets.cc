/*
 * Turns bytes of a named character set into UTF-8 with ICU. Each public function first opens a
 * converter by name, and an unknown name ends the call with nullopt and a reason, if the caller
 * passed a place for one. Data files are tried as UTF-8 before the fallback set is used.
 */
#include "locale/charsets.h"

#include <unicode/ucnv.h>

#include <memory>

#include "base/text.h"
#include "locale/icu_text.h"

namespace fm {

namespace {

struct ConverterCloser {
  void operator()(UConverter* c) const { ucnv_close(c); }
};
using Converter = std::unique_ptr<UConverter, ConverterCloser>;

Converter OpenConverter(const std::string& name, std::string* why) {
  UErrorCode status = U_ZERO_ERROR;
  // An empty name would open ICU's default converter, which is no choice of the site.
  Converter c(name.empty() ? nullptr : ucnv_open(name.c_str(), &status));
  // An empty name leaves status at success, so the null test is what rejects it.
  if (!c || U_FAILURE(status)) {
    if (why)
      *why = "ICU knows no character set \"" + name +
             "\" (give a name such as windows-1252, "
             "windows-1250 or ISO-8859-2)";
    return nullptr;
  }
  return c;
}

}  // namespace

std::optional<std::string> CanonicalCharset(const std::string& name, std::string* why) {
  const Converter c = OpenConverter(name, why);
  if (!c) return std::nullopt;
  UErrorCode status = U_ZERO_ERROR;
  const char* canonical = ucnv_getName(c.get(), &status);
  // The name is copied because ICU's pointer belongs to the converter, which closes on return.
  return U_SUCCESS(status) ? std::string(canonical) : name;
}

std::optional<std::string> DecodeToUtf8(std::string_view bytes, const std::string& charset,
                                        std::string* why) {
  const Converter c = OpenConverter(charset, why);
  if (!c) return std::nullopt;
  UErrorCode status = U_ZERO_ERROR;
  icu::UnicodeString text(bytes.data(), static_cast<int32_t>(bytes.size()), c.get(), status);
  if (U_FAILURE(status)) {
    if (why)
      *why = std::string("the bytes cannot be read as ") + charset + ": " + u_errorName(status);
    return std::nullopt;
  }
  return FromIcu(text);
}

std::optional<std::string> DataFileToUtf8(std::string_view bytes, const std::string& fallback,
                                          std::string* why) {
  // Opened only to check the name, so a misspelled fallback is reported even for a file that is
  // already UTF-8 and would never need it.
  if (!OpenConverter(fallback, why)) return std::nullopt;
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") return std::string(bytes.substr(3));
  if (IsUtf8(bytes)) return std::string(bytes);
  return DecodeToUtf8(bytes, fallback, why);
}

}  // namespace fm

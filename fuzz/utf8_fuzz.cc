// The UTF-8 conversions and the encoding guess of the text-file encoding class.
#include <string>

#include "fuzz_support.h"
#include "support/encoding.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const fm::clsEncoding e;
  const int32_t guess = e.getEncoding(text);
  FUZZ_CHECK(guess == fm::clsEncoding::kAnsi || guess == fm::clsEncoding::kUtf8 ||
             guess == fm::clsEncoding::kUtf32LE);
  const std::string ansi = e.UTF8toANSI(text);
  FUZZ_CHECK(ansi.size() <= size);
  e.IsUtf8Pattern(text);
  e.LeadingBytesValue(text.substr(0, size % 5));
  // Every Windows-1252 text survives the way to UTF-8 and back.
  const std::string back = e.UTF8toANSI(e.ANSItoUTF8(text));
  if (back != text) {
    std::fprintf(stderr, "round trip changed %zu bytes into %zu bytes\n", text.size(), back.size());
    std::abort();
  }
  return 0;
}

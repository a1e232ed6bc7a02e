// Test support for the font tests: a font file made to carry another family name.
#pragma once

#include <string>

namespace fm {

// Renames a font family inside its name table without moving any offset: every copy of
// `from` (ASCII and UTF-16BE) becomes `to`, padded with blanks, which family matching ignores.
inline std::string RenameFamily(std::string bytes, const std::string& from, std::string to) {
  to.resize(from.size(), ' ');
  auto replace_all = [&bytes](const std::string& a, const std::string& b) {
    for (size_t at = bytes.find(a); at != std::string::npos; at = bytes.find(a, at + b.size())) {
      bytes.replace(at, a.size(), b);
    }
  };
  auto utf16 = [](const std::string& s) {
    std::string out;
    for (char c : s) out += std::string{'\0', c};
    return out;
  };
  replace_all(utf16(from), utf16(to));
  replace_all(from, to);
  return bytes;
}

}  // namespace fm

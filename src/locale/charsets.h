// Texts of other character sets turned into UTF-8 through ICU's converters.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace fm {

// ICU's canonical name of a character set ("windows-1250" and "cp1250" give "ibm-5346_P100-1998"),
// or nullopt and a reason when ICU knows no such set.
std::optional<std::string> CanonicalCharset(const std::string& name, std::string* why);

// The bytes, read in the named character set, as UTF-8; a byte sequence the set does not define
// becomes U+FFFD. nullopt and a reason for an unknown name.
std::optional<std::string> DecodeToUtf8(std::string_view bytes, const std::string& charset,
                                        std::string* why);

// A data file's bytes as UTF-8: after a UTF-8 byte-order mark (dropped), or when the bytes are
// well-formed UTF-8, as they stand; otherwise read in the fallback character set. nullopt and a
// reason for an unknown fallback name.
std::optional<std::string> DataFileToUtf8(std::string_view bytes, const std::string& fallback,
                                          std::string* why);

}  // namespace fm

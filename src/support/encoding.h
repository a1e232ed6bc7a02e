// Whole-file text reading and writing, and the UTF-8 conversions of the program's texts
// (class clsEncoding). Texts are Windows-1252 byte strings: a file's bytes become a text one
// character per byte, and a text is written back byte for byte unless UTF-8 is asked for.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace fm {

class clsEncoding {
 public:
  // Encoding codes produced by getEncoding; writeFile knows kUtf8 and writes anything else as the
  // text's bytes.
  static constexpr int32_t kAnsi = 0;
  static constexpr int32_t kUtf8 = 1;
  static constexpr int32_t kUtf32LE = 4;

  // The whole file as a text, decoded from UTF-8 (mark removed) when getFileEncoding says 1;
  // empty when the file does not exist or cannot be read.
  std::string readFile(const std::string& sFilePath) const;

  // Replaces the file with `fAnsiData`: with `fEncoding` 1 as the UTF-8 mark EF BB BF followed
  // by ANSItoUTF8 of the text, otherwise the text's bytes. Missing folders are created. A
  // read-only file (no write bit in its mode) is replaced only when `runUnattended` is true and
  // stays read-only; a hidden file keeps its leading ".". A path longer than 260 characters is
  // refused before anything is touched. The new content goes to a temporary file in the same
  // folder that is then renamed over the target, so a failed write leaves the old file as it
  // was. False on any failure.
  bool writeFile(const std::string& sFilePath, std::string_view fAnsiData, int32_t fEncoding,
                 bool runUnattended) const;

  // True when at least one entry matches the path: a file of any kind, hidden or not, or a
  // folder. "*", "?" and "[...]" are wildcards (glob), and they match hidden names too.
  bool FileExists(const std::string& sFilePath) const;

  // 0 when no file is found at the path (hidden files are found), else getEncoding of its content.
  int32_t getFileEncoding(const std::string& sFilePath) const;

  // 1 for the UTF-8 mark or the UTF-8 sequence shape, 4 for the UTF-32 little-endian mark, else 0.
  int32_t getEncoding(std::string_view fStr) const;

  // UTF-8 bytes (an optional leading mark is skipped) to a Windows-1252 text. A code point that
  // Windows-1252 cannot hold becomes "?"; code points above FFFE and sequences cut off by the end
  // of the text are dropped. Continuation bytes are not checked, as the decoding has always done.
  std::string UTF8toANSI(std::string_view aStr) const;

  // Each character's Unicode code point in UTF-8 (é gives C3 A9, € gives E2 82 AC), no mark.
  std::string ANSItoUTF8(std::string_view aStr) const;

  // Creates every missing folder of the folder that holds the path's last name (a trailing "/"
  // is ignored, so "a/b/" and "a/b" both need "a/"). True when that folder exists afterwards, or
  // when the path has no "/" at all.
  bool MakeFolders(const std::string& path) const;

  // True when the text has at least one byte of 128 or more and every such byte starts a
  // complete UTF-8-shaped sequence (lead byte and continuation bytes 80 to BF).
  bool IsUtf8Pattern(std::string_view text) const;

  // The numeric value of one to four leading bytes as the marks are compared: EF BB BF gives
  // 0xEFBBBF; four bytes give the first pair (less 65536 from 32767 up) times 65536 plus the last
  // pair, so FF FE 00 00 gives -131072. Other lengths give 0.
  int64_t LeadingBytesValue(std::string_view text) const;
};

// The longest path writeFile accepts.
inline constexpr size_t kMaxWritePathLength = 260;

}  // namespace fm

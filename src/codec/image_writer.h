// The image writer (class cGdiPlus): saves an RgbImage in the format that the file name's
// extension asks for, BMP, JPEG (with a quality) or PNG.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "codec/image.h"

namespace fm {

// The density a JPEG states unless its caller knows the picture's size on paper.
constexpr int32_t kScreenDotsPerInch = 96;

// Status numbers of the writer, numbered as the GDI+ Status enumeration that callers and log
// lines know; GdiErrorString gives their texts.
enum GdiStatus : int32_t {
  kGdiOk = 0,
  kGdiGenericError = 1,
  kGdiInvalidParameter = 2,
  kGdiOutOfMemory = 3,
  kGdiWin32Error = 7,
  kGdiFileNotFound = 10,
  kGdiAccessDenied = 12,
};

// The status of a file that could not be opened for writing, from the open's errno.
GdiStatus GdiStatusOfOpenError(int error);

// Told, as a JPEG encoder goes down the picture, how many of its rows it has read so far: a
// caller that needs the same rows again can take them while they are still in the cache.
using RowsRead = std::function<void(int32_t rows)>;

class cGdiPlus {
 public:
  using ErrorEvent = std::function<void(int32_t lGdiError, const std::string& sErrorDesc)>;

  // Creation lists the encoders and builds the pattern map.
  cGdiPlus();
  ~cGdiPlus() = default;
  cGdiPlus(const cGdiPlus&) = delete;
  cGdiPlus& operator=(const cGdiPlus&) = delete;

  // Raised when the encoder list cannot be read. Nobody needs to subscribe: callers go by the
  // result of PictureToFile.
  ErrorEvent Error;

  // The dots per inch a JPEG's JFIF header states (1 to 65535): its size on paper, no pixel.
  int32_t jpegDotsPerInch = kScreenDotsPerInch;

  // Writes `pic` to `sFilename` with the encoder that the extension names (case does not matter);
  // `lQuality` (0 to 100) applies to JPEG. 0 exactly when a non-empty ordinary file stands at
  // `sFilename` afterwards; a writer status (1 to 20) when writing failed, in which case no part
  // of the file is left behind; -1 when nothing usable is there (no encoder for the extension
  // and no earlier non-empty file).
  // `rows_read`, when given, follows a JPEG encoder down the picture.
  int32_t PictureToFile(const RgbImage& pic, const std::string& sFilename, int32_t lQuality,
                        const RowsRead& rows_read = nullptr);

  // The text of a status; "Unknown GDI+ Error" for any number outside 1 to 20.
  static std::string GdiErrorString(int32_t lError);

  // The text after the last "." of a path; empty when there is none or a "/" follows it.
  static std::string ExtensionOf(const std::string& path);

  // Pattern ("*.jpg") to encoder index, without regard to case; -1 when absent. Public so that
  // tests can see the map that creation built.
  int32_t EncoderIndex(const std::string& pattern) const;

 private:
  enum class Format { kBmp, kJpeg, kPng };
  struct Encoder {
    Format format;
    std::string name;
    std::string patterns;  // e.g. "*.JPG;*.JPEG;*.JPE;*.JFIF"
  };

  void LoadEncoders();
  void AddEncoderPatterns(const std::string& patterns, int32_t index);

  std::vector<Encoder> encoders_;
  int32_t encoder_count_ = 0;
  // Upper-cased pattern to encoder index; absent until the encoder list has been read.
  std::optional<std::map<std::string, int32_t>> patterns_;
};

// Writes `pic` as a baseline JPEG (4:2:0, the given quality, a JFIF header stating
// `dots_per_inch`, 1 to 65535) to `path`, whatever its extension. 0 on success; otherwise a status
// as above, and no part of the file is left.
int32_t WriteJpegFile(const RgbImage& pic, const std::string& path, int32_t quality,
                      const RowsRead& rows_read = nullptr,
                      int32_t dots_per_inch = kScreenDotsPerInch);

}  // namespace fm

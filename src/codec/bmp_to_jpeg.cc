#include "codec/bmp_to_jpeg.h"

#include "base/files.h"
#include "codec/bmp_codec.h"
#include "codec/image_writer.h"

namespace fm {
namespace {

// The largest BMP read: a 40-megapixel picture (DecodeBmp's bound) at 32 bits a pixel, with room
// for its headers.
constexpr size_t kMaxBmpBytes = size_t(160'000'000) + 65536;

}  // namespace

int32_t BmpToJpeg(const std::string& bmpPath, const std::string& jpegPath, int32_t quality,
                  int32_t dots_per_inch) {
  std::string bytes;
  if (!ReadWholeFile(bmpPath, &bytes, kMaxBmpBytes)) return kGdiFileNotFound;
  RgbImage picture;
  if (!DecodeBmp(bytes, &picture)) return kGdiInvalidParameter;
  bytes = std::string();  // the encoded form is not needed while the JPEG is written
  return WriteJpegFile(picture, jpegPath, quality, nullptr, dots_per_inch);
}

}  // namespace fm

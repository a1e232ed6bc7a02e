// The BMP reader: any bytes; a picture it accepts survives writing and reading again unchanged.
#include <string>

#include "codec/bmp_codec.h"
#include "codec/picture.h"
#include "fuzz_support.h"

// Decodes the input under the kMaxPicturePixels limit and, when it is accepted, checks the sides
// and the three bytes per pixel, then encodes and decodes the picture once more and compares the
// two.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  fm::RgbImage image;
  if (!fm::DecodeBmp(bytes, &image, fm::kMaxPicturePixels)) return 0;
  FUZZ_CHECK(image.width > 0 && image.height > 0);
  // Widened to 64 bits before multiplying, so that large sides cannot wrap under the limit.
  FUZZ_CHECK(static_cast<int64_t>(image.width) * image.height <= fm::kMaxPicturePixels);
  FUZZ_CHECK(image.pixels.size() == static_cast<size_t>(image.width) * image.height * 3);
  fm::RgbImage again;
  FUZZ_CHECK(fm::DecodeBmp(fm::EncodeBmp(image), &again, fm::kMaxPicturePixels));
  FUZZ_CHECK(again.width == image.width && again.height == image.height &&
             again.pixels == image.pixels);
  return 0;
}

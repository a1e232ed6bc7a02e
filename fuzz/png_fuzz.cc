// The converter's PNG reader on any bytes.
#include <string>

#include "codec/png_decode.h"
#include "fuzz_support.h"

// Decodes the input as a PNG and checks both outcomes: a refusal must leave an error text, and an
// accepted picture must have positive sides within kMaxPngPixels and three bytes per pixel.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  fm::RgbImage image;
  std::string error;
  if (!fm::DecodePng(bytes, &image, &error)) {
    FUZZ_CHECK(!error.empty());
    return 0;
  }
  FUZZ_CHECK(image.width > 0 && image.height > 0);
  FUZZ_CHECK(static_cast<int64_t>(image.width) * image.height <= fm::kMaxPngPixels);
  FUZZ_CHECK(image.pixels.size() == static_cast<size_t>(image.width) * image.height * 3);
  return 0;
}

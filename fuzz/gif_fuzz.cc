// The picture loader on any file (the loader tells the format by the content; the seeds are
// GIF files).
#include "base/run_error.h"
#include "codec/picture.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fm::fuzz::MemoryFile file;
  file.Fill(data, size);
  try {
    const fm::Picture picture = fm::LoadPicture(file.Path());
    const fm::RgbImage& image = picture.bitmap;
    FUZZ_CHECK(image.width > 0 && image.height > 0);
    FUZZ_CHECK(static_cast<int64_t>(image.width) * image.height <= fm::kMaxPicturePixels);
    FUZZ_CHECK(image.pixels.size() == static_cast<size_t>(image.width) * image.height * 3);
    FUZZ_CHECK(picture.himetric_width == fm::PixelsToHimetric(image.width));
  } catch (const fm::RunError& e) {
    FUZZ_CHECK(e.number() == fm::kErrInvalidPicture);
  }
  return 0;
}

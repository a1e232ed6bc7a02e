// The picture loader on any file (the loader tells the format by the content; the seeds are
// JPEG files, one with an EXIF orientation).
#include "base/run_error.h"
#include "codec/picture.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fm::fuzz::MemoryFile file;
  file.Fill(data, size);
  try {
    // Most inputs are decoded at a reduced scale, as the photo panel asks for one.
    const int divisor = 1 + static_cast<int>(size % 9);
    fm::NeededSize needed;
    if (divisor > 1) {
      needed = [divisor](int32_t w, int32_t h) { return fm::PixelSize{w / divisor, h / divisor}; };
    }
    // Half of them are turned upright as their EXIF orientation says, as photos are.
    const fm::PictureOrientation orientation =
        (size / 9) % 2 == 1 ? fm::PictureOrientation::kUpright : fm::PictureOrientation::kAsStored;
    const fm::Picture picture = fm::LoadPicture(file.Path(), needed, orientation);
    const fm::RgbImage& image = picture.bitmap;
    FUZZ_CHECK(image.width > 0 && image.height > 0);
    FUZZ_CHECK(static_cast<int64_t>(image.width) * image.height <= fm::kMaxPicturePixels);
    FUZZ_CHECK(image.pixels.size() == static_cast<size_t>(image.width) * image.height * 3);
    if (picture.scale_denom == 1) {
      FUZZ_CHECK(picture.himetric_width == fm::PixelsToHimetric(image.width));
    }
  } catch (const fm::RunError& e) {
    FUZZ_CHECK(e.number() == fm::kErrInvalidPicture);
  }
  return 0;
}

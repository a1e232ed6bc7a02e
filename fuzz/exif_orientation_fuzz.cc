// The EXIF orientation reader on any APP1 segment body (the seeds are "Exif" segments in both
// byte orders), and the turn it asks for on a small picture.
#include <vector>

#include "codec/exif_orientation.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The reader must keep to the bytes it is given: a copy of exactly that size lets the
  // sanitizer see a read one past the end.
  std::vector<uint8_t> exact(data, data + size);
  const fm::ExifOrientation o = fm::ReadExifOrientation(exact.data(), exact.size());
  FUZZ_CHECK(o >= fm::kOrientNormal && o <= fm::kOrientRotate270);
  fm::RgbImage image(3, 2);
  for (size_t i = 0; i < image.pixels.size(); ++i) image.pixels[i] = static_cast<uint8_t>(i);
  const fm::RgbImage turned = fm::Orient(image, o);
  FUZZ_CHECK(turned.width == (fm::SwapsSides(o) ? 2 : 3));
  FUZZ_CHECK(turned.height == (fm::SwapsSides(o) ? 3 : 2));
  FUZZ_CHECK(turned.pixels.size() == image.pixels.size());
  return 0;
}

// The BMP file format: 24-bit writing, and reading of the common uncompressed and bit-field forms
// (1, 4, 8, 16, 24 and 32 bits a pixel). Compressed (RLE, JPEG, PNG) files are refused.
#pragma once

#include <string>
#include <string_view>

#include "codec/image.h"

namespace fm {

// The bytes of a 24-bit bottom-up BMP file of `image`.
std::string EncodeBmp(const RgbImage& image);

// Decodes a whole BMP file into *image. False for anything that is not a complete BMP picture of
// a supported kind, or that would exceed `max_pixels` (checked before allocating).
bool DecodeBmp(std::string_view bytes, RgbImage* image, int64_t max_pixels = 40'000'000);

}  // namespace fm

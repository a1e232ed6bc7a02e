// The PNG reading of png2bmp: a whole PNG file's bytes to an RGB picture, transparent pixels
// blended onto white, which is what the PNG shows on a white page.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "codec/image.h"

namespace fm {

// Above this a PNG is refused before any picture memory is taken; the same bound as the
// program's own pictures.
constexpr int64_t kMaxPngPixels = 40'000'000;

// True when the bytes begin with the eight-byte PNG signature.
bool HasPngSignature(std::string_view bytes);

// Decodes any colour type and depth of PNG into *image. On failure returns false and sets
// *error to a short reason ("not a readable PNG file", "picture too large", ...).
bool DecodePng(std::string_view bytes, RgbImage* image, std::string* error,
               int64_t max_pixels = kMaxPngPixels);

}  // namespace fm

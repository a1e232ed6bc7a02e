// Test support: pictures made in memory for the tests of the codecs and of the drawing surface.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace fm {

// Fills row `y` of a picture: width * 3 bytes, red, green, blue.
using RowFiller = std::function<void(int y, uint8_t* row)>;

// A baseline (or progressive) JPEG of w x h at `quality`, its rows given by `fill`.
std::string EncodeTestJpeg(int w, int h, int quality, bool progressive, const RowFiller& fill);

// A photo-like JPEG of w x h: smooth colour waves with fine grain, at quality 90, so that it
// decodes and scales the way a camera photo does.
std::string MakePhotoJpeg(int w, int h);

}  // namespace fm

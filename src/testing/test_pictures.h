// Test support: pictures made in memory for the tests of the codecs and of the drawing surface.
#pragma once

#include <string>

namespace fm {

// A photo-like JPEG of w x h: smooth colour waves with fine grain, at quality 90, so that it
// decodes and scales the way a camera photo does.
std::string MakePhotoJpeg(int w, int h);

}  // namespace fm

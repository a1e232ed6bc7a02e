// Pictures loaded from JPEG, GIF and BMP files (the format is told by the content), with the
// HIMETRIC size a picture object reports, and saving as BMP.
#pragma once

#include <cstdint>
#include <string>

#include "base/image.h"

namespace fm {

struct Picture {
  RgbImage bitmap;
  int32_t himetric_width = 0;  // hundredths of a millimetre at 96 pixels per inch
  int32_t himetric_height = 0;
};

// Pixels to HIMETRIC as a picture object reports them: pixels * 2540 / 96, rounded.
int32_t PixelsToHimetric(int32_t pixels);

// Largest picture accepted, in pixels, checked before anything is allocated.
constexpr int64_t kMaxPicturePixels = 100'000'000;

// Loads a JPEG, GIF (first frame) or BMP file. Throws RunError: 53 "File not found" when there
// is no such file, 75 "Path/File access error" when it cannot be read, 481 "Invalid picture"
// when it is not a whole picture of a known format or claims absurd dimensions.
Picture LoadPicture(const std::string& path);

// Wraps a bitmap as a picture, with its HIMETRIC size.
Picture MakePicture(RgbImage bitmap);

// Writes a 24-bit BMP file; false when it could not be written whole or the image is empty.
bool SavePictureAsBmp(const RgbImage& image, const std::string& path);

}  // namespace fm

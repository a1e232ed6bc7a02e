// The orientation a camera or phone records for a photo: the pixels are stored as the sensor saw
// them, and the tag (TIFF tag 0x0112 in the first image directory of a JPEG's APP1 "Exif"
// segment) says how to turn them to show the photo upright, as every browser does.
#pragma once

#include <cstddef>
#include <cstdint>

#include "codec/image.h"

namespace fm {

// The tag's values: how the stored pixels are turned to show the photo upright.
enum ExifOrientation : int32_t {
  kOrientNormal = 1,
  kOrientMirrorHorizontal = 2,
  kOrientRotate180 = 3,
  kOrientMirrorVertical = 4,
  kOrientTranspose = 5,   // mirrored about the top-left to bottom-right diagonal
  kOrientRotate90 = 6,    // clockwise
  kOrientTransverse = 7,  // mirrored about the other diagonal
  kOrientRotate270 = 8,   // clockwise
};

// The orientation in the body of an APP1 segment (the bytes after its length, starting with
// "Exif\0\0"): kOrientNormal when the segment is of another kind, is damaged, or holds no tag or
// a value outside 1 to 8. Reads only inside the `size` bytes given.
ExifOrientation ReadExifOrientation(const uint8_t* data, size_t size);

// True for the orientations that swap width and height (5 to 8).
inline bool SwapsSides(ExifOrientation orientation) { return orientation >= kOrientTranspose; }

// The picture turned upright as `orientation` says.
RgbImage Orient(const RgbImage& image, ExifOrientation orientation);

}  // namespace fm

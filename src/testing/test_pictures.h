// Test support: pictures made in memory for the tests of the codecs and of the drawing surface.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "codec/image.h"

namespace fm {

// Fills row `y` of a picture: width * 3 bytes, red, green, blue.
using RowFiller = std::function<void(int y, uint8_t* row)>;

// A baseline (or progressive) JPEG of w x h at `quality`, its rows given by `fill`.
std::string EncodeTestJpeg(int w, int h, int quality, bool progressive, const RowFiller& fill);

// An APP1 "Exif" segment (marker, length and body) whose first image directory holds an
// orientation tag of `orientation` between two other tags, written in either byte order as
// cameras do.
std::string ExifOrientationSegment(int orientation, bool little_endian);

// `jpeg` with that segment put right after its start-of-image marker, where cameras put it.
std::string WithExifOrientation(const std::string& jpeg, int orientation, bool little_endian);

// A 96 x 48 JPEG (quality 100), grey but for a red 16 x 16 square at its top-left corner and a
// green one at its top-right: where they show tells how a picture was turned.
std::string MakeCornersJpeg();

// Where the red and green corners of MakeCornersJpeg's picture show once it is turned upright,
// for each EXIF orientation, and whether it is then portrait.
enum class Corner { kTopLeft, kTopRight, kBottomLeft, kBottomRight };
struct CornersTurned {
  int orientation;
  bool portrait;
  Corner red, green;
};
inline constexpr CornersTurned kCornersTurned[] = {
    {1, false, Corner::kTopLeft, Corner::kTopRight},
    {2, false, Corner::kTopRight, Corner::kTopLeft},
    {3, false, Corner::kBottomRight, Corner::kBottomLeft},
    {4, false, Corner::kBottomLeft, Corner::kBottomRight},
    {5, true, Corner::kTopLeft, Corner::kBottomLeft},
    {6, true, Corner::kTopRight, Corner::kBottomRight},
    {7, true, Corner::kBottomRight, Corner::kTopRight},
    {8, true, Corner::kBottomLeft, Corner::kTopLeft},
};

// The colours near the corners of the area [left, right) x [top, bottom) of a picture, `inset`
// pixels in from its edges, in the order top-left, top-right, bottom-left, bottom-right: 'r' for
// red, 'g' green, 'k' the grey, '?' anything else ("rgkk" for MakeCornersJpeg's picture as
// stored).
std::string CornerColours(const RgbImage& image, int left, int top, int right, int bottom,
                          int inset);
// What CornerColours should find once the picture is turned as `turned` says.
std::string ExpectedCornerColours(const CornersTurned& turned);

// A photo-like JPEG of w x h: smooth colour waves with fine grain, at quality 90, so that it
// decodes and scales the way a camera photo does.
std::string MakePhotoJpeg(int w, int h);

// `jpeg` (a baseline JPEG) with its frame header claiming w x h pixels (up to 65535 each), the
// rest of its bytes unchanged: a file whose header promises more than any run can hold.
std::string WithClaimedSize(std::string jpeg, int w, int h);

}  // namespace fm

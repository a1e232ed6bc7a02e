// Pictures loaded from JPEG, GIF and BMP files (the format is told by the content), with the
// HIMETRIC size a picture object reports, and saving as BMP.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "codec/image.h"

namespace fm {

struct Picture {
  RgbImage bitmap;
  int32_t himetric_width = 0;  // hundredths of a millimetre at 96 pixels per inch
  int32_t himetric_height = 0;
  // 2, 4 or 8 when a JPEG was decoded at that fraction of its size (the HIMETRIC size stays the
  // picture's own); 1 otherwise.
  int32_t scale_denom = 1;
};

// Pixels to HIMETRIC as a picture object reports them: pixels * 2540 / 96, rounded.
int32_t PixelsToHimetric(int32_t pixels);

// Largest picture accepted, in pixels, checked before anything is allocated: 40 megapixels take
// 120 MB as a bitmap, which with the page (8.4 megapixels) keeps a run within its memory.
constexpr int64_t kMaxPicturePixels = 40'000'000;

// Loads a JPEG, GIF (first frame) or BMP file. Throws RunError: 53 "File not found" when there
// is no such file, 75 "Path/File access error" when it cannot be read, 481 "Invalid picture"
// when it is not a whole picture of a known format or claims absurd dimensions; a 481 carries
// the reason in a few words ("empty file", "not a picture of a known format", "cut short",
// "dimensions 60000 x 60000 over the limit of 40000000 pixels", or libjpeg's own message).
Picture LoadPicture(const std::string& path);

// Whether a picture is drawn as its pixels are stored, or turned upright as the EXIF orientation
// of a JPEG says (photos from cameras and phones; the site's own pictures are drawn as stored).
enum class PictureOrientation { kAsStored, kUpright };

// The fewest pixels a caller needs of a picture whose full size is given.
struct PixelSize {
  int32_t width = 0;
  int32_t height = 0;
};
using NeededSize = std::function<PixelSize(int32_t width, int32_t height)>;

// As LoadPicture, but a JPEG is decoded at the smallest of libjpeg's scales 1/8, 1/4 and 1/2 that
// still gives at least the pixels `needed` asks for its full size (the decoder shrinks in the
// DCT, far cheaper than decoding everything and shrinking afterwards). Other formats load whole.
//
// With kUpright, a JPEG's EXIF orientation is applied: the picture comes back as it shows
// upright (a portrait photo that a phone stored as landscape pixels comes back portrait, its
// HIMETRIC size too), and `needed` is asked about, and answers for, that upright size.
Picture LoadPicture(const std::string& path, const NeededSize& needed,
                    PictureOrientation orientation = PictureOrientation::kAsStored);

// A picture handed over a row at a time, top to bottom, as it is decoded: `start` is told the
// shape first, then `row` gets each row (width * 3 bytes, valid during the call). A JPEG's rows
// never make a whole bitmap; GIF and BMP pictures are decoded whole first. Fails as LoadPicture
// does; a JPEG found broken part way has had its first rows handed over already.
struct PictureShape {
  int32_t width = 0;  // of the rows handed over
  int32_t height = 0;
  int32_t himetric_width = 0;  // the picture's own size
  int32_t himetric_height = 0;
  int32_t scale_denom = 1;
};
using PictureStart = std::function<void(const PictureShape&)>;
using PictureRow = std::function<void(const uint8_t* row)>;
// With kUpright, a JPEG whose EXIF orientation turns it is decoded whole (at its reduced scale)
// and turned first, so its rows come after the whole decoding, as a GIF's do; one without the
// tag, or with orientation 1, streams as above.
void LoadPictureRows(const std::string& path, const NeededSize& needed, const PictureStart& start,
                     const PictureRow& row,
                     PictureOrientation orientation = PictureOrientation::kAsStored);

// Wraps a bitmap as a picture, with its HIMETRIC size.
Picture MakePicture(RgbImage bitmap);

// Lowers the size past which a picture file is refused (1 GB); 0 restores it. A test hook on a
// constant of the program: every request and thread refuses the same size, so it stays one
// value for the process.
void SetPictureFileLimitForTesting(int64_t bytes);

// Writes a 24-bit BMP file; false when it could not be written whole or the image is empty.
bool SavePictureAsBmp(const RgbImage& image, const std::string& path);

}  // namespace fm

#include "codec/picture.h"

#include <fcntl.h>
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <jpeglib.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <thread>
#include <vector>

#include "base/run_error.h"
#include "codec/bmp_codec.h"
#include "codec/exif_orientation.h"
#include "codec/image_writer.h"
#include "testing/temp_folder.h"
#include "testing/test_pictures.h"

namespace fm {
namespace {

class PictureTest : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = folder_.path().substr(0, folder_.path().size() - 1); }

  std::string Write(const std::string& name, const std::string& bytes) {
    const std::string path = dir_ + "/" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  // A JPEG of the given size, the left half one colour, the right half another.
  std::string MakeJpeg(int w, int h, bool progressive = false) {
    return EncodeTestJpeg(w, h, 100, progressive, [w](int, uint8_t* row) {
      for (int x = 0; x < w; ++x) {
        const bool left = x < w / 2;
        row[x * 3] = left ? 200 : 20;
        row[x * 3 + 1] = left ? 40 : 60;
        row[x * 3 + 2] = left ? 40 : 220;
      }
    });
  }

  // A GIF whose logical screen is 5 x 4 with a 3 x 2 frame at (1, 1); palette index 2 is
  // marked transparent.
  std::string MakeGif(bool interlace) {
    const std::string path = dir_ + "/made.gif";
    int error = 0;
    GifFileType* gif = EGifOpenFileName(path.c_str(), false, &error);
    EXPECT_NE(gif, nullptr);
    GifColorType colours[4] = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {10, 20, 30}};
    ColorMapObject* map = GifMakeMapObject(4, colours);
    EGifSetGifVersion(gif, true);
    EGifPutScreenDesc(gif, 5, 4, 2, 3, map);  // background: index 3
    GraphicsControlBlock gcb{};
    gcb.TransparentColor = 2;
    GifByteType ext[4];
    const size_t n = EGifGCBToExtension(&gcb, ext);
    EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(n), ext);
    EGifPutImageDesc(gif, 1, 1, 3, 2, interlace, nullptr);
    GifPixelType rows[2][3] = {{1, 2, 0}, {0, 1, 2}};
    for (auto& r : rows) EGifPutLine(gif, r, 3);
    EGifCloseFile(gif, &error);
    GifFreeMapObject(map);
    return Read(path);
  }

  std::string dir_;
  TempFolder folder_{"fm_picture"};
};

TEST_F(PictureTest, HimetricSizes) {
  EXPECT_EQ(PixelsToHimetric(100), 2646);
  EXPECT_EQ(PixelsToHimetric(1), 26);
  EXPECT_EQ(PixelsToHimetric(2550), 67469);
  const Picture p = MakePicture(RgbImage(100, 3));
  EXPECT_EQ(p.himetric_width, 2646);
  EXPECT_EQ(p.himetric_height, 79);
}

TEST_F(PictureTest, LoadsJpegByContentWhateverTheName) {
  for (bool progressive : {false, true}) {
    SCOPED_TRACE(progressive ? "progressive" : "baseline");
    const Picture p = LoadPicture(Write("photo.gif", MakeJpeg(16, 8, progressive)));
    ASSERT_EQ(p.bitmap.width, 16);
    ASSERT_EQ(p.bitmap.height, 8);
    EXPECT_EQ(p.himetric_width, 423);
    const uint8_t* left = p.bitmap.at(2, 4);
    const uint8_t* right = p.bitmap.at(13, 4);
    EXPECT_NEAR(left[0], 200, 4);
    EXPECT_NEAR(left[1], 40, 4);
    EXPECT_NEAR(right[2], 220, 4);
  }
}

TEST_F(PictureTest, ReadsOnPastTheSizeTheFileHadWhenOpened) {
  // A named pipe has no size: every byte of the picture comes after it was looked at.
  const std::string path = dir_ + "/photo.jpg";
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  const std::string jpeg = MakeJpeg(300, 200);
  std::thread writer([&] { std::ofstream(path, std::ios::binary) << jpeg; });
  const Picture p = LoadPicture(path);
  writer.join();
  EXPECT_EQ(p.bitmap.width, 300);
  EXPECT_EQ(p.bitmap.height, 200);
}

TEST_F(PictureTest, AFileThatGoesOnPastTheLimitIsRefused) {
  // A JPEG without its end marker, followed by bytes that are no marker: the decoder reads on
  // for as long as they come. Past the limit the picture is refused there and then, not read on.
  signal(SIGPIPE, SIG_IGN);  // the writer finds the pipe closed once the reader gives up
  const std::string path = dir_ + "/endless.jpg";
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  std::string jpeg = MakeJpeg(300, 200);
  jpeg.resize(jpeg.size() - 2);
  size_t written = 0;
  std::thread writer([&] {
    const int fd = open(path.c_str(), O_WRONLY);
    if (fd < 0) return;
    bool ok = write(fd, jpeg.data(), jpeg.size()) == static_cast<ssize_t>(jpeg.size());
    const std::string zeros(64 << 10, '\0');
    for (int i = 0; ok && i < 512; ++i) {  // 32 MB at most
      ok = write(fd, zeros.data(), zeros.size()) == static_cast<ssize_t>(zeros.size());
      if (ok) written += zeros.size();
    }
    close(fd);
  });
  SetPictureFileLimitForTesting(1 << 20);
  try {
    LoadPicture(path);
    ADD_FAILURE() << "a picture without an end loaded";
  } catch (const RunError& e) {
    EXPECT_EQ(e.number(), kErrInvalidPicture);
  }
  SetPictureFileLimitForTesting(0);
  writer.join();
  EXPECT_LT(written, size_t{4} << 20);  // the limit and what a pipe holds, not the whole stream
}

TEST_F(PictureTest, LoadsTheFirstGifFrameOntoItsScreen) {
  for (bool interlace : {false, true}) {
    const Picture p = LoadPicture(Write("pic.jpg", MakeGif(interlace)));
    ASSERT_EQ(p.bitmap.width, 5);
    ASSERT_EQ(p.bitmap.height, 4);
    auto at = [&](int x, int y) {
      const uint8_t* q = p.bitmap.at(x, y);
      return RGB(q[0], q[1], q[2]);
    };
    EXPECT_EQ(at(0, 0), RGB(10, 20, 30));  // the screen's background colour
    EXPECT_EQ(at(1, 1), RGB(255, 0, 0));
    EXPECT_EQ(at(2, 1), RGB(0, 255, 0));  // the transparent index keeps its colour
    EXPECT_EQ(at(3, 1), RGB(0, 0, 0));
    EXPECT_EQ(at(3, 2), RGB(0, 255, 0));
    EXPECT_EQ(at(4, 3), RGB(10, 20, 30));
  }
}

// A BMP built byte by byte: header fields, palette and rows as given.
std::string Bmp(int32_t w, int32_t h, uint16_t bits, uint32_t compression, const std::string& extra,
                const std::string& rows) {
  auto u32 = [](uint32_t v) {
    return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
  };
  auto u16 = [](uint16_t v) { return std::string{char(v), char(v >> 8)}; };
  const uint32_t offset = 54 + static_cast<uint32_t>(extra.size());
  return "BM" + u32(offset + rows.size()) + u32(0) + u32(offset) + u32(40) + u32(w) + u32(h) +
         u16(1) + u16(bits) + u32(compression) + u32(rows.size()) + u32(0) + u32(0) + u32(0) +
         u32(0) + extra + rows;
}

TEST_F(PictureTest, LoadsBmpVariants) {
  using namespace std::string_literals;
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<Colour> want;  // 2 x 2, top row first
  } const cases[] = {
      // 1 bit, bottom-up: palette black, white; bottom row 10, top row 01.
      {"1 bit",
       Bmp(2, 2, 1, 0, "\0\0\0\0\xFF\xFF\xFF\0"s, "\x80\0\0\0\x40\0\0\0"s),
       {RGB(0, 0, 0), RGB(255, 255, 255), RGB(255, 255, 255), RGB(0, 0, 0)}},
      // 4 bit, top-down (negative height); palette blue (BGR order 255,0,0), red.
      {"4 bit",
       Bmp(2, -2, 4, 0, "\xFF\0\0\0\0\0\xFF\0"s, "\x01\0\0\0\x10\0\0\0"s),
       {RGB(0, 0, 255), RGB(255, 0, 0), RGB(255, 0, 0), RGB(0, 0, 255)}},
      // 8 bit with an index past the palette (black).
      {"8 bit",
       Bmp(2, 2, 8, 0, "\x01\x02\x03\0"s, "\0\x07\0\0\0\0\0\0"s),
       {RGB(3, 2, 1), RGB(3, 2, 1), RGB(3, 2, 1), RGB(0, 0, 0)}},
      // 24 bit, BGR, rows padded to 4 bytes.
      {"24 bit",
       Bmp(2, 2, 24, 0, "", "\x01\x02\x03\x04\x05\x06\0\0\x07\x08\x09\x0A\x0B\x0C\0\0"s),
       {RGB(9, 8, 7), RGB(12, 11, 10), RGB(3, 2, 1), RGB(6, 5, 4)}},
      // 16 bit 5-6-5 bit fields: pure red, green, blue, white.
      {"565",
       Bmp(2, 2, 16, 3, "\0\xF8\0\0\xE0\x07\0\0\x1F\0\0\0"s, "\x1F\0\xFF\xFF\0\xF8\xE0\x07"s),
       {RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255), RGB(255, 255, 255)}},
      // 32 bit, default layout B G R x.
      {"32 bit",
       Bmp(2, 1, 32, 0, "", "\x01\x02\x03\xFF\x04\x05\x06\x00"s),
       {RGB(3, 2, 1), RGB(6, 5, 4)}},
  };
  for (const Case& c : cases) {
    const Picture p = LoadPicture(Write("x", c.bytes));
    ASSERT_EQ(p.bitmap.width * p.bitmap.height, static_cast<int>(c.want.size())) << c.name;
    for (size_t i = 0; i < c.want.size(); ++i) {
      const uint8_t* q = p.bitmap.at(static_cast<int>(i) % 2, static_cast<int>(i) / 2);
      EXPECT_EQ(RGB(q[0], q[1], q[2]), c.want[i]) << c.name << " pixel " << i;
    }
  }
}

TEST_F(PictureTest, BmpRoundTripAndSaving) {
  RgbImage image(3, 2);
  for (size_t i = 0; i < image.pixels.size(); ++i) image.pixels[i] = static_cast<uint8_t>(i * 13);
  const std::string bytes = EncodeBmp(image);
  EXPECT_EQ(bytes.size(), 54u + 2 * 12);
  RgbImage back;
  ASSERT_TRUE(DecodeBmp(bytes, &back));
  EXPECT_EQ(back.width, 3);
  EXPECT_EQ(back.pixels, image.pixels);
  const std::string path = dir_ + "/saved.bmp";
  ASSERT_TRUE(SavePictureAsBmp(image, path));
  EXPECT_EQ(Read(path), bytes);
  EXPECT_EQ(LoadPicture(path).bitmap.pixels, image.pixels);
  EXPECT_FALSE(SavePictureAsBmp(image, dir_ + "/no/such/folder/x.bmp"));
  EXPECT_FALSE(SavePictureAsBmp(RgbImage(), dir_ + "/empty.bmp"));
}

// The error a picture fails with, whole or row by row (the two must agree); 0 when it loads.
int ErrorNumberOf(const std::string& path) {
  int whole = 0, rows = 0;
  try {
    LoadPicture(path);
  } catch (const RunError& e) {
    whole = e.number();
  }
  try {
    LoadPictureRows(
        path, NeededSize(), [](const PictureShape&) {}, [](const uint8_t*) {});
  } catch (const RunError& e) {
    rows = e.number();
  }
  EXPECT_EQ(rows, whole) << path;
  return whole;
}

TEST_F(PictureTest, BrokenFilesAreRunTimeFailures) {
  using namespace std::string_literals;
  const std::string jpeg = MakeJpeg(64, 64);
  const std::string gif = MakeGif(false);
  const std::string bmp = EncodeBmp(RgbImage(8, 8));
  // A JPEG whose frame header claims 60000 x 60000.
  std::string huge_jpeg = jpeg;
  const size_t sof = huge_jpeg.find("\xFF\xC0"s);
  ASSERT_NE(sof, std::string::npos);
  huge_jpeg[sof + 5] = huge_jpeg[sof + 7] = char(0xEA);
  huge_jpeg[sof + 6] = huge_jpeg[sof + 8] = char(0x60);
  // Headers that claim one pixel more than the bound (8000 x 5001), and a progressive JPEG that
  // claims 6000 x 6000 with the data of 64 x 64: refused as cut short as soon as its data ends,
  // before its 108 MB of coefficients are made up.
  auto claiming = [](std::string bytes, const std::string& marker, int w, int h) {
    const size_t at = bytes.find(marker);
    EXPECT_NE(at, std::string::npos) << "no frame header";
    if (at == std::string::npos) return bytes;
    bytes[at + 5] = char(h >> 8);
    bytes[at + 6] = char(h & 0xFF);
    bytes[at + 7] = char(w >> 8);
    bytes[at + 8] = char(w & 0xFF);
    return bytes;
  };
  static_assert(int64_t{8000} * 5000 == kMaxPicturePixels);
  const std::string over_bound_jpeg = claiming(jpeg, "\xFF\xC0"s, 8000, 5001);
  const std::string progressive_jpeg = claiming(MakeJpeg(64, 64, true), "\xFF\xC2"s, 6000, 6000);
  std::string huge_gif = gif;
  huge_gif[6] = huge_gif[8] = char(0x60);
  huge_gif[7] = huge_gif[9] = char(0xEA);
  struct Case {
    const char* name;
    std::string bytes;
  } const cases[] = {
      {"empty", ""},
      {"text", "this is not a picture"},
      {"jpeg cut short", jpeg.substr(0, jpeg.size() / 2)},
      // A half upload that still ends with an end-of-image marker: the decoder would fill the
      // rest with grey.
      {"jpeg cut short with an end marker", jpeg.substr(0, jpeg.size() / 2) + "\xFF\xD9"s},
      {"progressive jpeg cut short with an end marker",
       MakeJpeg(64, 64, true).substr(0, MakeJpeg(64, 64, true).size() / 2) + "\xFF\xD9"s},
      {"jpeg that promises more rows than its data", claiming(jpeg, "\xFF\xC0"s, 64, 128)},
      {"jpeg header only", jpeg.substr(0, 20)},
      {"jpeg 60000 square", huge_jpeg},
      {"jpeg one pixel over the bound", over_bound_jpeg},
      {"progressive jpeg claiming more than its data", progressive_jpeg},
      {"gif cut short", gif.substr(0, gif.size() - 8)},
      {"gif 60000 square", huge_gif},
      {"gif magic only", "GIF89a"},
      {"bmp cut short", bmp.substr(0, bmp.size() - 1)},
      {"bmp 60000 square", Bmp(60000, 60000, 24, 0, "", std::string(16, '\0'))},
      {"bmp one pixel over the bound",
       Bmp(8000, 5001, 1, 0, std::string(8, '\0'), std::string(1000 * 5001, '\0'))},
      {"bmp zero size", Bmp(0, 2, 24, 0, "", std::string(16, '\0'))},
      {"bmp run-length", Bmp(2, 2, 8, 1, "\0\0\0\0"s, std::string(8, '\0'))},
      {"bmp 3 bits", Bmp(2, 2, 3, 0, "", std::string(8, '\0'))},
  };
  for (const Case& c : cases) EXPECT_EQ(ErrorNumberOf(Write("bad", c.bytes)), 481) << c.name;
  // Stray bytes between two segments lose no pixel: the picture loads as it is.
  std::string padded = jpeg;
  padded.insert(padded.find("\xFF\xC0"s), "\0\0\0"s);
  const Picture loaded = LoadPicture(Write("padded.jpg", padded));
  EXPECT_EQ(loaded.bitmap.pixels, LoadPicture(Write("plain.jpg", jpeg)).bitmap.pixels);
  EXPECT_EQ(ErrorNumberOf(dir_ + "/missing.jpg"), 53);
  EXPECT_EQ(ErrorNumberOf(dir_ + "/missing/x.jpg"), 53);
  EXPECT_EQ(ErrorNumberOf(dir_), 75);
  if (geteuid() != 0) {
    const std::string locked = Write("locked.jpg", jpeg);
    chmod(locked.c_str(), 0);
    EXPECT_EQ(ErrorNumberOf(locked), 75);
  }
  try {
    LoadPicture(Write("bad", "nope"));
  } catch (const RunError& e) {
    EXPECT_EQ(e.description(), "Invalid picture");
  }
}

TEST_F(PictureTest, RowByRowGivesTheRowsOfTheWholePicture) {
  const std::string photo = Write("photo.jpg", MakePhotoJpeg(1600, 1200));
  ASSERT_GT(Read(photo).size(), 2u << 16);  // read in several chunks
  struct Case {
    std::string path;
    int32_t need_w, need_h;
  } const cases[] = {
      {photo, 1600, 1200},
      {photo, 757, 568},
      {Write("made.gif", MakeGif(true)), 1, 1},
      {Write("made.bmp", Bmp(3, 2, 24, 0, "", std::string(24, '\x7f'))), 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.path << " " << c.need_w);
    const NeededSize needed = [&](int32_t, int32_t) { return PixelSize{c.need_w, c.need_h}; };
    const Picture whole = LoadPicture(c.path, needed);
    PictureShape shape;
    int starts = 0;
    PixelBuffer rows;
    LoadPictureRows(
        c.path, needed,
        [&](const PictureShape& s) {
          shape = s;
          ++starts;
        },
        [&](const uint8_t* row) {
          ASSERT_EQ(starts, 1);
          rows.insert(rows.end(), row, row + shape.width * 3);
        });
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(shape.width, whole.bitmap.width);
    EXPECT_EQ(shape.height, whole.bitmap.height);
    EXPECT_EQ(shape.himetric_width, whole.himetric_width);
    EXPECT_EQ(shape.himetric_height, whole.himetric_height);
    EXPECT_EQ(shape.scale_denom, whole.scale_denom);
    EXPECT_TRUE(rows == whole.bitmap.pixels);
  }
}

TEST_F(PictureTest, JpegDecodesAtTheSmallestScaleThatCoversWhatIsNeeded) {
  const std::string path = Write("photo.jpg", MakePhotoJpeg(1600, 1200));
  struct Case {
    int32_t need_w, need_h;
    int32_t denom, w, h;
  } cases[] = {
      {1600, 1200, 1, 1600, 1200}, {801, 600, 1, 1600, 1200}, {800, 601, 1, 1600, 1200},
      {800, 600, 2, 800, 600},     {757, 568, 2, 800, 600},   {401, 300, 2, 800, 600},
      {400, 300, 4, 400, 300},     {200, 150, 8, 200, 150},   {1, 1, 8, 200, 150},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.need_w << " x " << c.need_h);
    int32_t asked_w = 0, asked_h = 0;
    const Picture p = LoadPicture(path, [&](int32_t w, int32_t h) {
      asked_w = w;
      asked_h = h;
      return PixelSize{c.need_w, c.need_h};
    });
    EXPECT_EQ(asked_w, 1600);
    EXPECT_EQ(asked_h, 1200);
    EXPECT_EQ(p.scale_denom, c.denom);
    EXPECT_EQ(p.bitmap.width, c.w);
    EXPECT_EQ(p.bitmap.height, c.h);
    // The picture reports its own size, whatever scale it was decoded at.
    EXPECT_EQ(p.himetric_width, PixelsToHimetric(1600));
    EXPECT_EQ(p.himetric_height, PixelsToHimetric(1200));
  }
  // Other formats load whole.
  const Picture gif = LoadPicture(Write("made.gif", MakeGif(false)), [](int32_t, int32_t) {
    return PixelSize{1, 1};
  });
  EXPECT_EQ(gif.scale_denom, 1);
  EXPECT_EQ(gif.bitmap.width, 5);
}

// A progressive photo keeps all its coefficients until its last scan, at full size whatever the
// scale it is decoded at: up to the pixel limit it is drawn, at the scale its box needs.
TEST_F(PictureTest, ProgressivePhotosUpToThePixelLimitAreDrawn) {
  static_assert(int64_t{8000} * 5000 == kMaxPicturePixels);
  for (const PixelSize size : {PixelSize{5200, 3900}, PixelSize{8000, 5000}}) {
    SCOPED_TRACE(testing::Message() << size.width << " x " << size.height);
    const std::string path = Write("progressive.jpg", MakeJpeg(size.width, size.height, true));
    PictureShape shape;
    int rows = 0;
    std::string middle;
    LoadPictureRows(
        path, [](int32_t w, int32_t h) { return PixelSize{w / 8, h / 8}; },
        [&](const PictureShape& s) { shape = s; },
        [&](const uint8_t* row) {
          if (rows++ == shape.height / 2) {
            middle.assign(reinterpret_cast<const char*>(row), shape.width * 3);
          }
        });
    EXPECT_EQ(shape.scale_denom, 8);
    EXPECT_EQ(shape.width, (size.width + 7) / 8);
    EXPECT_EQ(shape.height, (size.height + 7) / 8);
    EXPECT_EQ(rows, shape.height);
    ASSERT_EQ(middle.size(), static_cast<size_t>(shape.width) * 3);
    // The left half red, the right half blue, as encoded.
    EXPECT_NEAR(static_cast<uint8_t>(middle[3 * 10]), 200, 8);
    EXPECT_NEAR(static_cast<uint8_t>(middle[3 * (shape.width - 10) + 2]), 220, 8);
  }
}

// What the reason of a refused picture says, for the log line that names the photo; the
// description stays the number's own.
TEST_F(PictureTest, RefusedPicturesSayWhy) {
  using namespace std::string_literals;
  const std::string jpeg = MakePhotoJpeg(320, 240);
  std::string huge_jpeg = jpeg;
  const size_t sof = huge_jpeg.find("\xFF\xC0"s);
  ASSERT_NE(sof, std::string::npos);
  huge_jpeg[sof + 5] = huge_jpeg[sof + 7] = char(0xEA);
  huge_jpeg[sof + 6] = huge_jpeg[sof + 8] = char(0x60);
  cGdiPlus writer;
  ASSERT_EQ(writer.PictureToFile(RgbImage(4, 4), dir_ + "/real.png", 90), 0);
  struct Case {
    const char* name;
    std::string bytes;
    std::string reason;
  } const cases[] = {
      {"empty", "", "empty file"},
      {"text", "<html>", "not a picture of a known format"},
      {"png", Read(dir_ + "/real.png"), "a PNG picture, not JPEG, GIF or BMP"},
      {"jpeg cut short", jpeg.substr(0, jpeg.size() * 2 / 3), "cut short"},
      {"jpeg cut short with an end marker", jpeg.substr(0, jpeg.size() / 2) + "\xFF\xD9"s,
       "cut short"},
      {"jpeg 60000 square", huge_jpeg,
       "dimensions 60000 x 60000 over the limit of 40000000 pixels"},
      {"jpeg start only", "\xFF\xD8\xFF\xE0"s, "cut short"},
      // Failures that are not about the file's end are given in libjpeg's own words.
      {"jpeg without a frame", "\xFF\xD8\xFF\xD9"s, "JPEG datastream contains no image"},
      {"gif magic only", "GIF89a", "damaged GIF: No screen descriptor detected"},
      {"bmp cut short", EncodeBmp(RgbImage(8, 8)).substr(0, 100), "damaged or unsupported BMP"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = Write("bad.jpg", c.bytes);
    for (bool rows : {false, true}) {
      try {
        if (rows) {
          LoadPictureRows(
              path, NeededSize(), [](const PictureShape&) {}, [](const uint8_t*) {},
              PictureOrientation::kUpright);
        } else {
          LoadPicture(path);
        }
        ADD_FAILURE() << "loaded";
      } catch (const RunError& e) {
        EXPECT_EQ(e.number(), kErrInvalidPicture);
        EXPECT_EQ(e.description(), "Invalid picture");
        EXPECT_EQ(e.reason(), c.reason);
      }
    }
  }
  SetPictureFileLimitForTesting(1000);
  try {
    LoadPicture(Write("long.jpg", jpeg));
    ADD_FAILURE() << "loaded";
  } catch (const RunError& e) {
    EXPECT_EQ(e.reason(), "file over the limit of 1000 bytes");
  }
  SetPictureFileLimitForTesting(0);
}

TEST_F(PictureTest, ExifOrientationTurnsThePictureUpright) {
  const std::string plain = MakeCornersJpeg();
  for (const CornersTurned& t : kCornersTurned) {
    for (bool little : {false, true}) {
      SCOPED_TRACE(testing::Message()
                   << "orientation " << t.orientation << (little ? " II" : " MM"));
      const std::string path =
          Write("turned.jpg", WithExifOrientation(plain, t.orientation, little));
      const Picture p = LoadPicture(path, NeededSize(), PictureOrientation::kUpright);
      ASSERT_EQ(p.bitmap.width, t.portrait ? 48 : 96);
      ASSERT_EQ(p.bitmap.height, t.portrait ? 96 : 48);
      EXPECT_EQ(p.himetric_width, PixelsToHimetric(p.bitmap.width));
      EXPECT_EQ(p.himetric_height, PixelsToHimetric(p.bitmap.height));
      EXPECT_EQ(CornerColours(p.bitmap, 0, 0, p.bitmap.width, p.bitmap.height, 8),
                ExpectedCornerColours(t));
      // Row by row, the same upright rows.
      PictureShape shape;
      PixelBuffer rows;
      LoadPictureRows(
          path, NeededSize(), [&](const PictureShape& s) { shape = s; },
          [&](const uint8_t* row) { rows.insert(rows.end(), row, row + shape.width * 3); },
          PictureOrientation::kUpright);
      EXPECT_EQ(shape.width, p.bitmap.width);
      EXPECT_EQ(shape.himetric_height, p.himetric_height);
      EXPECT_TRUE(rows == p.bitmap.pixels);
      // The site's own pictures are drawn as stored, whatever the tag.
      const Picture stored = LoadPicture(path);
      EXPECT_EQ(stored.bitmap.width, 96);
      EXPECT_EQ(CornerColours(stored.bitmap, 0, 0, 96, 48, 8), "rgkk");
    }
  }
}

// A picture the tag turns on its side is asked for the pixels it needs at its upright size, and
// the scale is chosen for that: a 1600 x 1200 photo stored on its side needs 600 x 800 upright.
TEST_F(PictureTest, TurnedPictureIsScaledForItsUprightSize) {
  const std::string path =
      Write("side.jpg", WithExifOrientation(MakePhotoJpeg(1600, 1200), 6, false));
  int32_t asked_w = 0, asked_h = 0;
  const NeededSize needed = [&](int32_t w, int32_t h) {
    asked_w = w, asked_h = h;
    return PixelSize{w * 3 / 8, h / 2};  // 600 x 800: covered by the half scale, not a quarter
  };
  const Picture p = LoadPicture(path, needed, PictureOrientation::kUpright);
  EXPECT_EQ(asked_w, 1200);
  EXPECT_EQ(asked_h, 1600);
  EXPECT_EQ(p.scale_denom, 2);
  EXPECT_EQ(p.bitmap.width, 600);
  EXPECT_EQ(p.bitmap.height, 800);
  EXPECT_EQ(p.himetric_width, PixelsToHimetric(1200));
  EXPECT_EQ(p.himetric_height, PixelsToHimetric(1600));
}

// The reader of the tag keeps to the bytes of its segment and reads anything it does not
// understand as "normal".
TEST(ExifOrientationTest, ReadsTheTagAndNothingElse) {
  using namespace std::string_literals;
  const std::string segment = ExifOrientationSegment(6, true);
  const std::string body = segment.substr(4);  // after marker and length
  auto read = [](const std::string& bytes) {
    // An exact copy, so that a read past the end is a read past the allocation.
    std::vector<uint8_t> exact(bytes.begin(), bytes.end());
    return static_cast<int>(ReadExifOrientation(exact.data(), exact.size()));
  };
  ASSERT_EQ(read(body), 6);
  EXPECT_EQ(read(ExifOrientationSegment(8, false).substr(4)), 8);
  // The orientation entry is the second of three: its value ends 10 + 2 + 12 + 10 bytes in.
  const size_t value_end = 6 + 8 + 2 + 12 + 10;
  auto with = [&](size_t at, const std::string& bytes) {
    std::string b = body;
    b.replace(at, bytes.size(), bytes);
    return b;
  };
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"nothing", ""},
      {"XMP, not Exif", "http://ns.adobe.com/xap/1.0/\0"s + body.substr(6)},
      {"header only", body.substr(0, 6)},
      {"cut inside the TIFF header", body.substr(0, 10)},
      {"cut inside the orientation value", body.substr(0, value_end - 1)},
      {"byte order unknown", with(6, "XY")},
      {"not 42", with(8, "\x2B\x00"s)},
      {"directory past the end", with(10, "\xF0\x00\x00\x00"s)},
      {"directory at the last byte", with(10, std::string{char(body.size() - 6 - 1), 0, 0, 0})},
      {"value 0", with(value_end - 2, "\x00\x00"s)},
      {"value 9", with(value_end - 2, "\x09\x00"s)},
      {"value 0x0106 (the high byte counts)", with(value_end - 2, "\x06\x01"s)},
      {"type LONG", with(value_end - 8, "\x04\x00"s)},
      {"count 0", with(value_end - 6, "\x00\x00\x00\x00"s)},
  };
  for (const auto& c : cases) EXPECT_EQ(read(c.bytes), 1) << c.name;
  // A directory that claims more entries than the segment holds is read as far as it goes.
  EXPECT_EQ(read(with(14, "\xFF\xFF"s)), 6);
  EXPECT_EQ(read(with(14, "\x01\x00"s)), 1) << "the tag after the first entry is not read";
}

}  // namespace
}  // namespace fm

/*
 * Drives the image writer through PictureToFile and checks what lands on disk by reading it back
 * with libjpeg, libpng or DecodeBmp, so that a wrong format, quality, density or pixel shows up as
 * well as a wrong status. The file tests share a fixture and build their paths from its dir_,
 * while the tests of extensions, patterns and error texts touch no file. Tests of refused or
 * failed writes also look for leftovers at the path.
 */
#include "codec/image_writer.h"

#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "base/files.h"
#include "codec/bmp_codec.h"
#include "codec/image_writer_test_util.h"
#include "gtest/gtest.h"
#include "testing/temp_folder.h"

namespace fm {
namespace {

using testing::MaxBlockCentreDifference;
using testing::ReadJpeg;
using testing::TestPicture;

class ImageWriterTest : public ::testing::Test {
 protected:
  // The tests put their own "/" before a name, so the last character of the folder's path is cut
  // off here.
  void SetUp() override { dir_ = folder_.path().substr(0, folder_.path().size() - 1); }

  // Follows symbolic links. A file that cannot be reached gives -1, which is less than the size of
  // any real file, even an empty one.
  static off_t SizeOf(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? st.st_size : -1;
  }
  // lstat looks at the name itself and not at what a link leads to. The full-disk cases need that:
  // /dev/full still exists after the link to it has been removed.
  static bool Exists(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
  }

  TempFolder folder_{"image_writer_test"};
  std::string dir_;
};

TEST_F(ImageWriterTest, JpegNamesWriteJpegWithTheAskedQuality) {
  // The first entry of the standard luminance table scaled for the quality, as libjpeg and every
  // JFIF reader compute it: 16 at 50, 5 at 85, 2 at 95.
  struct Case {
    const char* name;
    int32_t quality;
    int luma_quant0;
  };
  // libjpeg turns quality 50 into a scale of 100 percent, 85 into 200 - 2 * 85 = 30 and 95 into
  // 10, then rounds: (16 * 30 + 50) / 100 = 5 and (16 * 10 + 50) / 100 = 2. Three different
  // results show that the quality reaches the encoder.
  const Case cases[] = {
      {"photo.JPG", 95, 2}, {"photo.jpeg", 85, 5}, {"photo.jpe", 50, 16}, {"photo.JfIf", 95, 2}};
  const RgbImage pic = TestPicture();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir_ + "/" + c.name;
    cGdiPlus gdip;
    ASSERT_EQ(gdip.PictureToFile(pic, path, c.quality), 0);
    testing::JpegInfo info = ReadJpeg(path, pic.width, pic.height);
    ASSERT_TRUE(info.ok);
    EXPECT_EQ(info.luma_quant0, c.luma_quant0);
    EXPECT_EQ(info.h_samp, 2);  // 4:2:0
    EXPECT_EQ(info.v_samp, 2);
    // JPEG is lossy, so only the centres of the flat blocks are compared, and each channel may be
    // off by up to 6, even at quality 50.
    EXPECT_LE(MaxBlockCentreDifference(pic, info.image), 6);
  }
}

// The density is the picture's size on paper: the JFIF header states it, and no decoded pixel
// differs between densities.
TEST_F(ImageWriterTest, JpegDensityChangesTheHeaderOnly) {
  const RgbImage pic = TestPicture(160, 96);
  struct Case {
    const char* name;
    int32_t dots_per_inch;  // 0: the writer's default
    int expected;
  };
  const Case cases[] = {{"/default.jpg", 0, 96}, {"/print.jpg", 300, 300}, {"/thumb.jpg", 50, 50}};
  RgbImage first;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir_ + c.name;
    cGdiPlus gdip;
    // The case with 0 leaves the member alone, so the default has to reach the file by itself.
    if (c.dots_per_inch > 0) gdip.jpegDotsPerInch = c.dots_per_inch;
    ASSERT_EQ(gdip.PictureToFile(pic, path, 95), 0);
    EXPECT_EQ(testing::ReadJpegDensity(path),
              (testing::JpegDensity{true, 1, c.expected, c.expected}));
    testing::JpegInfo info = ReadJpeg(path, pic.width, pic.height);
    ASSERT_TRUE(info.ok);
    // The first decoded picture becomes the reference for the later ones. They can be compared
    // byte for byte because picture and quality are the same in each pass.
    if (first.empty()) {
      first = info.image;
    } else {
      EXPECT_EQ(info.image.pixels, first.pixels);
    }
  }
  // Straight through the file writer too; a density a JFIF header cannot hold is refused.
  ASSERT_EQ(WriteJpegFile(pic, dir_ + "/direct.jpg", 90, nullptr, 600), 0);
  EXPECT_EQ(testing::ReadJpegDensity(dir_ + "/direct.jpg").x, 600);
  // The values on either side of the allowed range: JFIF keeps a density in 16 bits, so 65535 is
  // the largest it can state.
  for (int32_t dpi : {0, 65536}) {
    EXPECT_EQ(WriteJpegFile(pic, dir_ + "/bad.jpg", 90, nullptr, dpi), kGdiInvalidParameter) << dpi;
    EXPECT_FALSE(Exists(dir_ + "/bad.jpg"));
  }
}

TEST_F(ImageWriterTest, HigherQualityGivesALargerFile) {
  const RgbImage pic = TestPicture(320, 240);
  cGdiPlus gdip;
  ASSERT_EQ(gdip.PictureToFile(pic, dir_ + "/q95.jpg", 95), 0);
  ASSERT_EQ(gdip.PictureToFile(pic, dir_ + "/q85.jpg", 85), 0);
  EXPECT_GT(SizeOf(dir_ + "/q95.jpg"), SizeOf(dir_ + "/q85.jpg"));
}

TEST_F(ImageWriterTest, PngAndBmpNamesWriteTheirFormatsExactly) {
  struct Case {
    const char* name;
    bool png;
  };
  const Case cases[] = {
      {"photo.png", true}, {"photo.PNG", true}, {"photo.bmp", false}, {"photo.Dib", false}};
  // At three bytes a pixel a row of 50 takes 150 bytes, which BMP pads to 152, the next multiple
  // of 4.
  const RgbImage pic = TestPicture(50, 33);  // odd sizes exercise the BMP row padding
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir_ + "/" + c.name;
    cGdiPlus gdip;
    ASSERT_EQ(gdip.PictureToFile(pic, path, 95), 0);
    std::string bytes;
    ASSERT_TRUE(ReadWholeFile(path, &bytes));
    RgbImage back;
    if (c.png) {
      ASSERT_EQ(bytes.compare(0, 4, "\x89PNG"), 0);
      // libpng's simplified reader needs the version set in an otherwise zeroed struct. Reading
      // the header fills in the size that the buffer is made from, and the format must be chosen
      // before the pixels are read. The stride of 0 stands for rows without gaps.
      png_image image{};
      image.version = PNG_IMAGE_VERSION;
      ASSERT_TRUE(png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()));
      image.format = PNG_FORMAT_RGB;
      back = RgbImage(static_cast<int>(image.width), static_cast<int>(image.height), 0);
      ASSERT_TRUE(png_image_finish_read(&image, nullptr, back.pixels.data(), 0, nullptr));
    } else {
      ASSERT_EQ(bytes.compare(0, 2, "BM"), 0);
      ASSERT_TRUE(DecodeBmp(bytes, &back));
    }
    EXPECT_EQ(back.width, pic.width);
    EXPECT_EQ(back.height, pic.height);
    EXPECT_TRUE(back.pixels == pic.pixels);
  }
}

TEST_F(ImageWriterTest, NameWithoutAWritableExtensionWritesNothing) {
  ASSERT_EQ(mkdir((dir_ + "/out.d").c_str(), 0755), 0);
  const RgbImage pic = TestPicture();
  // A dot in a folder's name does not count, nor does one with nothing after it, and of two
  // extensions the last decides.
  for (const char* name : {"out.d/photo", "photo", "photo.", "photo.gif", "photo.jpg.txt"}) {
    SCOPED_TRACE(name);
    const std::string path = dir_ + "/" + name;
    cGdiPlus gdip;
    EXPECT_EQ(gdip.PictureToFile(pic, path, 95), -1);
    EXPECT_FALSE(Exists(path));
  }
}

TEST_F(ImageWriterTest, WithoutAnEncoderAnEarlierFileDecides) {
  ASSERT_EQ(mkdir((dir_ + "/out.d").c_str(), 0755), 0);
  const std::string path = dir_ + "/out.d/photo";
  const RgbImage pic = TestPicture();
  cGdiPlus gdip;
  // Leaves an empty file at the path; the next append fills the same file, so only its content
  // changes between the two calls.
  ASSERT_TRUE(AppendWhole(path, ""));
  EXPECT_EQ(gdip.PictureToFile(pic, path, 95), -1);  // empty
  ASSERT_TRUE(AppendWhole(path, "earlier"));
  EXPECT_EQ(gdip.PictureToFile(pic, path, 95), 0);
  std::string bytes;
  ASSERT_TRUE(ReadWholeFile(path, &bytes));
  EXPECT_EQ(bytes, "earlier");
}

TEST_F(ImageWriterTest, FailedWritesLeaveNoFile) {
  const RgbImage pic = TestPicture();
  // Root may write into a folder without write permission; /sys refuses everyone.
  std::string locked = dir_ + "/locked";
  ASSERT_EQ(mkdir(locked.c_str(), 0555), 0);
  if (geteuid() == 0) locked = "/sys/kernel";
  // A name that leads to a full disk.
  const std::string full = dir_ + "/full.jpg";
  // Opening the link works, but each write to /dev/full fails for lack of space. This reaches the
  // failure after the open, where the writer has to remove the name again.
  ASSERT_EQ(symlink("/dev/full", full.c_str()), 0);

  struct Case {
    std::string path;
    int32_t status;
  };
  const Case cases[] = {
      {locked + "/photo.jpg", kGdiAccessDenied},
      {locked + "/photo.png", kGdiAccessDenied},
      {dir_ + "/missing/photo.jpg", kGdiFileNotFound},
      {full, kGdiWin32Error},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    cGdiPlus gdip;
    EXPECT_EQ(gdip.PictureToFile(pic, c.path, 95), c.status);
    EXPECT_FALSE(Exists(c.path));
  }
  // The same for each format on a full disk.
  for (const char* name : {"/full.png", "/full.bmp"}) {
    const std::string path = dir_ + name;
    ASSERT_EQ(symlink("/dev/full", path.c_str()), 0);
    cGdiPlus gdip;
    EXPECT_EQ(gdip.PictureToFile(pic, path, 95), kGdiWin32Error) << name;
    EXPECT_FALSE(Exists(path)) << name;
  }
}

TEST_F(ImageWriterTest, UnusablePictureOrQualityIsAnInvalidParameter) {
  cGdiPlus gdip;
  RgbImage broken = TestPicture();
  // The size still says 96 x 64, which needs 18432 bytes, so the buffer no longer fits the
  // picture.
  broken.pixels.resize(10);
  EXPECT_EQ(gdip.PictureToFile(RgbImage(), dir_ + "/empty.jpg", 95), kGdiInvalidParameter);
  EXPECT_EQ(gdip.PictureToFile(broken, dir_ + "/broken.png", 95), kGdiInvalidParameter);
  EXPECT_EQ(gdip.PictureToFile(TestPicture(), dir_ + "/q.jpg", 101), kGdiInvalidParameter);
  EXPECT_EQ(gdip.PictureToFile(TestPicture(), dir_ + "/q.jpg", -1), kGdiInvalidParameter);
  EXPECT_FALSE(Exists(dir_ + "/empty.jpg"));
  EXPECT_FALSE(Exists(dir_ + "/broken.png"));
  EXPECT_FALSE(Exists(dir_ + "/q.jpg"));
  // Quality only matters for JPEG names.
  EXPECT_EQ(gdip.PictureToFile(TestPicture(), dir_ + "/q.png", 101), 0);
}

TEST(ImageWriterNames, ExtensionOf) {
  struct Case {
    const char* path;
    const char* extension;
  };
  // The extension keeps its case, and a name that starts with its only dot is all extension.
  const Case cases[] = {
      {"/a/photo.jpg", "jpg"}, {"photo.tar.GZ", "GZ"}, {"/a/out.d/photo", ""},
      {"photo", ""},           {"photo.", ""},         {"/a/.hidden", "hidden"},
  };
  for (const Case& c : cases) EXPECT_EQ(cGdiPlus::ExtensionOf(c.path), c.extension) << c.path;
}

TEST(ImageWriterNames, PatternsAreFoundWithoutRegardToCase) {
  cGdiPlus gdip;
  // The index itself is not fixed by the test; the other JPEG patterns only have to lead to the
  // same one.
  const int32_t jpeg = gdip.EncoderIndex("*.JPG");
  ASSERT_GE(jpeg, 0);
  for (const char* p : {"*.jpg", "*.Jpeg", "*.jpe", "*.jfif"})
    EXPECT_EQ(gdip.EncoderIndex(p), jpeg);
  EXPECT_GE(gdip.EncoderIndex("*.png"), 0);
  EXPECT_GE(gdip.EncoderIndex("*.bmp"), 0);
  EXPECT_NE(gdip.EncoderIndex("*.png"), jpeg);
  // Formats that are not written here are not offered.
  for (const char* p : {"*.gif", "*.tif", "*.", "jpg", ""})
    EXPECT_EQ(gdip.EncoderIndex(p), -1) << p;
}

TEST(ImageWriterNames, GdiErrorString) {
  // 0 has no text of its own, as the texts run from 1 to 20; 21 and -1 lie outside as well.
  EXPECT_EQ(cGdiPlus::GdiErrorString(0), "Unknown GDI+ Error");
  EXPECT_EQ(cGdiPlus::GdiErrorString(21), "Unknown GDI+ Error");
  EXPECT_EQ(cGdiPlus::GdiErrorString(-1), "Unknown GDI+ Error");
  EXPECT_EQ(cGdiPlus::GdiErrorString(1), "Generic Error");
  EXPECT_EQ(cGdiPlus::GdiErrorString(12), "Access Denied");
  EXPECT_EQ(cGdiPlus::GdiErrorString(20), "Property Not Supported");
}

}  // namespace
}  // namespace fm

/*
 * Runs BMP files through BmpToJpeg on disk and checks both the status and what stands at the
 * target path afterwards. Each test encodes a generated picture with EncodeBmp, writes it into the
 * fixture's temporary folder and converts it from there; the failure cases damage the input or
 * name a folder that does not exist.
 */
#include "codec/bmp_to_jpeg.h"

#include <sys/stat.h>

#include <string>

#include "base/files.h"
#include "codec/bmp_codec.h"
#include "codec/image_writer_test_util.h"
#include "gtest/gtest.h"
#include "testing/temp_folder.h"

namespace fm {
namespace {

class BmpToJpegTest : public ::testing::Test {
 protected:
  // The last character of the folder's path is dropped because the tests join names with their own
  // leading slash.
  void SetUp() override { dir_ = folder_.path().substr(0, folder_.path().size() - 1); }
  static bool Exists(const std::string& path) {
    struct stat st;
    // lstat does not follow links, so even a dangling link left at the path counts as existing.
    return ::lstat(path.c_str(), &st) == 0;
  }
  TempFolder folder_{"bmp_to_jpeg_test"};
  std::string dir_;
};

TEST_F(BmpToJpegTest, RoundTrip) {
  const RgbImage pic = testing::TestPicture(112, 80);
  ASSERT_TRUE(AppendWhole(dir_ + "/in.bmp", EncodeBmp(pic)));
  ASSERT_EQ(BmpToJpeg(dir_ + "/in.bmp", dir_ + "/out.jpg", 90), 0);
  testing::JpegInfo info = testing::ReadJpeg(dir_ + "/out.jpg", pic.width, pic.height);
  ASSERT_TRUE(info.ok);
  // The first luma step is 16 in the base table; quality 90 scales it by 20%, and (16 * 20 + 50) /
  // 100 gives 3.
  EXPECT_EQ(info.luma_quant0, 3);  // quality 90
  EXPECT_LE(testing::MaxBlockCentreDifference(pic, info.image), 6);
}

TEST_F(BmpToJpegTest, UnreadableInputLeavesTheTargetAlone) {
  ASSERT_TRUE(AppendWhole(dir_ + "/not.bmp", "BM this is not a bitmap"));
  const RgbImage pic = testing::TestPicture(16, 16);
  std::string truncated = EncodeBmp(pic);
  // 16 by 16 pixels take 768 bytes, so half the file keeps the headers but lacks rows.
  truncated.resize(truncated.size() / 2);
  ASSERT_TRUE(AppendWhole(dir_ + "/short.bmp", truncated));
  ASSERT_TRUE(AppendWhole(dir_ + "/earlier.jpg", "earlier"));
  for (const char* in : {"/missing.bmp", "/not.bmp", "/short.bmp"}) {
    EXPECT_NE(BmpToJpeg(dir_ + in, dir_ + "/new.jpg", 90), 0) << in;
    EXPECT_FALSE(Exists(dir_ + "/new.jpg")) << in;
    // Opening the target truncates it, so decoding has to fail before that for the earlier content
    // to survive.
    EXPECT_NE(BmpToJpeg(dir_ + in, dir_ + "/earlier.jpg", 90), 0) << in;
    std::string bytes;
    ASSERT_TRUE(ReadWholeFile(dir_ + "/earlier.jpg", &bytes));
    EXPECT_EQ(bytes, "earlier") << in;
  }
}

TEST_F(BmpToJpegTest, UnwritableTargetLeavesNoFile) {
  const RgbImage pic = testing::TestPicture(32, 32);
  ASSERT_TRUE(AppendWhole(dir_ + "/in.bmp", EncodeBmp(pic)));
  EXPECT_NE(BmpToJpeg(dir_ + "/in.bmp", dir_ + "/missing/out.jpg", 90), 0);
  EXPECT_FALSE(Exists(dir_ + "/missing/out.jpg"));
}

}  // namespace
}  // namespace fm

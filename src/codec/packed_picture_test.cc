/*
 * Checks that packing loses nothing and that the size limit holds. Made builds a picture from a
 * function of the coordinates; the first test sends several patterns through Pack and Unpack, and
 * the second compares packed sizes with limits. The random generators have fixed seeds, so each
 * run sees the same noise.
 */
#include "codec/packed_picture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <random>
#include <string>

namespace fm {
namespace {

// The lowest byte of a colour becomes the first channel. The scale is set to 2 because
// PackedPicture starts with 1, so a scale that was not carried over would be noticed.
Picture Made(int w, int h, const std::function<uint32_t(int x, int y)>& colour) {
  RgbImage image(w, h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const uint32_t c = colour(x, y);
      uint8_t* p = image.at(x, y);
      p[0] = c & 0xFF;
      p[1] = (c >> 8) & 0xFF;
      p[2] = (c >> 16) & 0xFF;
    }
  }
  Picture picture = MakePicture(std::move(image));
  picture.scale_denom = 2;
  return picture;
}

TEST(PackedPicture, UnpacksPixelForPixel) {
  std::mt19937 random(7);
  std::vector<uint32_t> noise(97 * 31);
  for (uint32_t& n : noise) n = random() & 0xFFFFFF;
  // The row-end case has runs of 29 pixels in rows of 13, so its runs pass over at least one row
  // end. The noise cases must keep the size 97 x 31 that the noise table was made for.
  const struct {
    const char* name;
    int w, h;
    std::function<uint32_t(int, int)> colour;
  } kCases[] = {
      {"one pixel", 1, 1, [](int, int) { return 0x123456u; }},
      {"flat", 640, 480, [](int, int) { return 0xF0E0D0u; }},
      // Runs of 1 to 6 pixels: around the shortest run that is packed as a run.
      {"short runs", 97, 31,
       [](int x, int y) { return ((x + y * 97) / (1 + (x % 6))) * 0x10101u; }},
      {"runs across row ends", 13, 40, [](int x, int y) { return ((x + y * 13) / 29) * 0x30507u; }},
      {"noise", 97, 31, [&](int x, int y) { return noise[y * 97 + x]; }},
      {"stripes and noise", 97, 31,
       [&](int x, int y) { return y % 3 == 0 ? 0xFFFFFFu : noise[y * 97 + x]; }},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const Picture picture = Made(c.w, c.h, c.colour);
    PackedPicture packed;
    // The limit of 1 GiB is far above any of these pictures, so a refusal here is an error.
    ASSERT_TRUE(packed.Pack(picture, size_t{1} << 30));
    const Picture back = packed.Unpack();
    EXPECT_EQ(back.bitmap.width, c.w);
    EXPECT_EQ(back.bitmap.height, c.h);
    EXPECT_EQ(back.himetric_width, picture.himetric_width);
    EXPECT_EQ(back.himetric_height, picture.himetric_height);
    EXPECT_EQ(back.scale_denom, 2);
    EXPECT_TRUE(back.bitmap.pixels == picture.bitmap.pixels);
  }
}

TEST(PackedPicture, FlatPicturesPackSmallAndNoiseIsRefusedPastTheLimit) {
  PackedPicture packed;
  // Each row gives two runs, of 1000 and 1550 pixels, so 330 rows take 660 * 7 = 4620 bytes.
  ASSERT_TRUE(
      packed.Pack(Made(2550, 330, [](int x, int) { return x < 1000 ? 0xFFu : 0xFF00u; }), 8192));
  EXPECT_LT(packed.bytes(), 8192u);  // of 2.5 MB
  std::mt19937 random(3);
  const Picture noise = Made(200, 200, [&](int, int) { return random() & 0xFFFFFF; });
  // Noise has hardly any runs and packs to a little over its 120000 bytes: too much for a limit of
  // 60000, but within the 4096 spare bytes allowed below.
  EXPECT_FALSE(packed.Pack(noise, 200 * 200 * 3 / 2));
  EXPECT_EQ(packed.bytes(), 0u);  // nothing kept of the refused one, nor of the earlier one
  EXPECT_TRUE(packed.Pack(noise, 200 * 200 * 3 + 4096));
}

}  // namespace
}  // namespace fm

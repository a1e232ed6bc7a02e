// The PNG reading on bytes made here with libpng.
#include "codec/png_decode.h"

#include <png.h>

#include <csetjmp>
#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace fm {
namespace {

void Append(png_structp png, png_bytep data, size_t size) {
  static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<char*>(data), size);
}
void Flush(png_structp) {}

// A 3 x 2 RGB PNG: red, green, blue over three greys.
std::string SmallPng() {
  std::string out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  std::vector<png_byte> rows[2] = {{255, 0, 0, 0, 255, 0, 0, 0, 255},
                                   {10, 10, 10, 128, 128, 128, 250, 250, 250}};
  png_bytep pointers[2] = {rows[0].data(), rows[1].data()};
  if (setjmp(png_jmpbuf(png)) == 0) {
    png_set_write_fn(png, &out, Append, Flush);
    png_set_IHDR(png, info, 3, 2, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_write_image(png, pointers);
    png_write_end(png, info);
  }
  png_destroy_write_struct(&png, &info);
  return out;
}

TEST(DecodePng, ReadsThePixels) {
  RgbImage image;
  std::string error;
  ASSERT_TRUE(DecodePng(SmallPng(), &image, &error)) << error;
  ASSERT_EQ(image.width, 3);
  ASSERT_EQ(image.height, 2);
  EXPECT_EQ(std::vector<uint8_t>(image.pixels.begin(), image.pixels.end()),
            (std::vector<uint8_t>{255, 0, 0, 0, 255, 0, 0, 0, 255, 10, 10, 10, 128, 128, 128, 250,
                                  250, 250}));
}

TEST(DecodePng, RefusesDamagedFilesBeforeTakingMemory) {
  const std::string good = SmallPng();
  const size_t iend = good.size() - 12;
  ASSERT_EQ(good.substr(iend + 4, 4), "IEND");
  // A text chunk that claims 2 GB in a file of a few hundred bytes: refused from the bytes at hand,
  // before libpng would allocate what the chunk claims.
  const std::string huge_text = good.substr(0, iend) + std::string("\x7A\x00\x00\x25tEXt", 8) +
                                "date:create" + std::string(1, '\0') + "2026" + good.substr(iend);
  const std::string cases[] = {"", good.substr(0, 8), good.substr(0, good.size() / 2),
                               good.substr(0, iend), huge_text};
  for (const std::string& bytes : cases) {
    RgbImage image;
    std::string error;
    EXPECT_FALSE(DecodePng(bytes, &image, &error)) << bytes.size();
    EXPECT_FALSE(error.empty());
  }
  RgbImage image;
  std::string error;
  EXPECT_FALSE(DecodePng(SmallPng(), &image, &error, 5));
  EXPECT_EQ(error, "picture too large");
}

}  // namespace
}  // namespace fm

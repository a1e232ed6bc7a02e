// Runs the built png2bmp program on PNG files written here with libpng, and compares the BMP it
// leaves with the pixels that were written.

#include <dirent.h>
#include <fcntl.h>
#include <png.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <csetjmp>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "base/files.h"
#include "codec/bmp_codec.h"
#include "codec/image.h"
#include "gtest/gtest.h"
#include "testing/temp_folder.h"

// Each test writes PNG files into a temporary folder, starts the built converter on them as a
// separate process, then checks its exit status, the decoded BMP and the names left in the folder.
// A table of picture forms pairs each PNG with the RGB bytes it must become, and its first entry
// also serves the tests about names and failures. Since the child receives this process's
// environment through the variable below, a test can change what the converter sees by calling
// setenv before it starts it.
extern char** environ;

namespace fm {
namespace {

// A PNG to write: its header fields, one row of samples per line (bytes as they go into the file,
// 16-bit samples big-endian), and an optional palette and transparency chunk.
struct PngSpec {
  uint32_t width = 0;
  uint32_t height = 0;
  int bit_depth = 8;
  int color_type = PNG_COLOR_TYPE_RGB;
  int interlace = PNG_INTERLACE_NONE;
  // Each entry holds one packed row, so its length follows from width, bit depth and color type:
  // three RGB pixels take 9 bytes at 8 bits a sample and 18 at 16.
  std::vector<std::vector<uint8_t>> rows;
  std::vector<png_color> palette;
  // Alpha for the first palette entries; it may be shorter than the palette, and PNG treats the
  // entries beyond it as opaque.
  std::vector<uint8_t> palette_alpha;
};

// Kept apart from WritePng because libpng reports an error by jumping back to the setjmp here. No
// object with a destructor lives in this function, so the jump skips no cleanup, and the caller
// still owns the file, the structs and the row list.
bool WritePngRows(png_structp png, png_infop info, const PngSpec& spec, FILE* f, png_bytepp rows) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_init_io(png, f);
  png_set_IHDR(png, info, spec.width, spec.height, spec.bit_depth, spec.color_type, spec.interlace,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (!spec.palette.empty()) {
    png_set_PLTE(png, info, spec.palette.data(), static_cast<int>(spec.palette.size()));
  }
  if (!spec.palette_alpha.empty()) {
    png_set_tRNS(png, info, spec.palette_alpha.data(), static_cast<int>(spec.palette_alpha.size()),
                 nullptr);
  }
  png_write_info(png, info);
  // Takes full-width rows even for an interlaced picture, as libpng makes the passes itself; the
  // interlaced case can therefore share its rows with the plain one.
  png_write_image(png, rows);
  png_write_end(png, info);
  return true;
}

bool WritePng(const std::string& path, const PngSpec& spec) {
  FILE* f = fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  std::vector<png_bytep> rows;
  // The pointers borrow the rows of the spec, which must outlive the write. The cast is there
  // because libpng's row type is not const.
  for (const auto& r : spec.rows) rows.push_back(const_cast<png_bytep>(r.data()));
  bool ok = WritePngRows(png, info, spec, f, rows.data());
  png_destroy_write_struct(&png, &info);
  // The file is closed first, so that it is closed after a libpng error too, and a failed final
  // flush also counts as failure.
  return fclose(f) == 0 && ok;
}

// Runs png2bmp with the given arguments and returns its exit status (-1 when it did not exit).
int RunPng2Bmp(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  std::string program = PNG2BMP_PATH;
  argv.push_back(program.data());
  // argv needs writable strings. The copies are complete before their addresses are taken, so no
  // pointer is left dangling by a growing vector.
  std::vector<std::string> copies = args;
  for (auto& a : copies) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Discards the child's error messages, which the failure tests provoke on purpose.
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid;
  int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

class Png2BmpTest : public ::testing::Test {
 protected:
  // Drops the last character of the folder's path, because the tests put their own "/" between
  // dir_ and a name.
  void SetUp() override { dir_ = folder_.path().substr(0, folder_.path().size() - 1); }
  // Returns a set, so the order in which the system lists the entries does not matter. Comparing
  // it with exact names also exposes a leftover temporary file. A folder that cannot be opened
  // gives an empty set.
  std::set<std::string> Listing() const {
    std::set<std::string> names;
    DIR* d = opendir(dir_.c_str());
    while (dirent* e = d ? readdir(d) : nullptr) {
      std::string n = e->d_name;
      if (n != "." && n != "..") names.insert(n);
    }
    if (d) closedir(d);
    return names;
  }
  bool ReadBmp(const std::string& path, RgbImage* image) {
    std::string bytes;
    // The "BM" check comes before decoding; on an empty file the comparison simply fails.
    return ReadWholeFile(path, &bytes) && bytes.compare(0, 2, "BM") == 0 && DecodeBmp(bytes, image);
  }
  std::string dir_;
  TempFolder folder_{"png2bmp_test"};
};

// Blends one sample onto white; adding 127 before the division rounds to the nearest value. For c
// = 200 and a = 128: 25600 + 32385 + 127 = 58112, and 58112 / 255 gives 227. Alpha 255 returns c
// and alpha 0 returns 255.
uint8_t OnWhite(uint8_t c, uint8_t a) {
  return static_cast<uint8_t>((c * a + 255 * (255 - a) + 127) / 255);
}

struct Case {
  const char* what;
  PngSpec spec;
  std::vector<uint8_t> expected;  // RGB, row by row
};

// Three pixels wide, two high, in every form the converter must understand.
std::vector<Case> Cases() {
  std::vector<Case> cases;
  const std::vector<uint8_t> rgb = {255, 0,  0,  0,   255, 0,  0, 0, 255,
                                    10,  20, 30, 200, 100, 50, 7, 8, 9};
  // Cuts a flat byte list into rows. The length must be a multiple of row_bytes: 18 bytes at 9 a
  // row give the two rows of the picture.
  auto rows_of = [](const std::vector<uint8_t>& all, size_t row_bytes) {
    std::vector<std::vector<uint8_t>> rows;
    for (size_t i = 0; i < all.size(); i += row_bytes)
      rows.emplace_back(all.begin() + i, all.begin() + i + row_bytes);
    return rows;
  };
  {
    Case c{"rgb 8-bit", {}, rgb};
    c.spec.width = 3, c.spec.height = 2;
    c.spec.rows = rows_of(rgb, 9);
    cases.push_back(c);
  }
  {
    Case c{"rgb 8-bit interlaced", {}, rgb};
    c.spec.width = 3, c.spec.height = 2, c.spec.interlace = PNG_INTERLACE_ADAM7;
    c.spec.rows = rows_of(rgb, 9);
    cases.push_back(c);
  }
  {
    // Each 16-bit sample is the 8-bit value times 257, which scales back exactly.
    std::vector<uint8_t> wide;
    for (uint8_t v : rgb) wide.insert(wide.end(), {v, v});
    Case c{"rgb 16-bit", {}, rgb};
    c.spec.width = 3, c.spec.height = 2, c.spec.bit_depth = 16;
    c.spec.rows = rows_of(wide, 18);
    cases.push_back(c);
  }
  {
    const std::vector<uint8_t> grey = {0, 128, 255, 17, 34, 51};
    std::vector<uint8_t> expected;
    for (uint8_t g : grey) expected.insert(expected.end(), {g, g, g});
    Case c{"grey 8-bit", {}, expected};
    c.spec.width = 3, c.spec.height = 2, c.spec.color_type = PNG_COLOR_TYPE_GRAY;
    c.spec.rows = rows_of(grey, 3);
    cases.push_back(c);
  }
  {
    // Two bits a pixel, packed: 0 1 2 / 3 0 1 from the top.
    Case c{
        "grey 2-bit", {}, {0, 0, 0, 85, 85, 85, 170, 170, 170, 255, 255, 255, 0, 0, 0, 85, 85, 85}};
    c.spec.width = 3, c.spec.height = 2, c.spec.bit_depth = 2,
    c.spec.color_type = PNG_COLOR_TYPE_GRAY;
    // The leftmost pixel sits in the highest bits, and the last two bits of each byte are padding.
    // The four levels spread over 0 to 255 in steps of 85, so level 2 becomes 170.
    c.spec.rows = {{0b00011000}, {0b11000100}};
    cases.push_back(c);
  }
  {
    const std::vector<uint8_t> ga = {100, 255, 100, 0, 100, 128, 0, 255, 0, 0, 0, 64};
    std::vector<uint8_t> expected;
    for (size_t i = 0; i < ga.size(); i += 2) {
      uint8_t v = OnWhite(ga[i], ga[i + 1]);
      expected.insert(expected.end(), {v, v, v});
    }
    Case c{"grey with alpha", {}, expected};
    c.spec.width = 3, c.spec.height = 2, c.spec.color_type = PNG_COLOR_TYPE_GRAY_ALPHA;
    c.spec.rows = rows_of(ga, 6);
    cases.push_back(c);
  }
  {
    // Covers both ends of the alpha range, their direct neighbours and two values between, where a
    // rounding difference would show.
    const std::vector<uint8_t> alpha = {255, 0, 128, 1, 254, 64};
    std::vector<uint8_t> rgba, expected;
    for (size_t p = 0; p < 6; ++p) {
      for (int k = 0; k < 3; ++k) {
        rgba.push_back(rgb[p * 3 + k]);
        expected.push_back(OnWhite(rgb[p * 3 + k], alpha[p]));
      }
      rgba.push_back(alpha[p]);
    }
    Case c{"rgba 8-bit", {}, expected};
    c.spec.width = 3, c.spec.height = 2, c.spec.color_type = PNG_COLOR_TYPE_RGB_ALPHA;
    c.spec.rows = rows_of(rgba, 12);
    cases.push_back(c);
  }
  {
    // Four-bit palette indices 0 1 2 / 2 1 0; entry 1 half transparent.
    Case c{"palette with transparency", {}, {}};
    c.spec.width = 3, c.spec.height = 2, c.spec.bit_depth = 4;
    c.spec.color_type = PNG_COLOR_TYPE_PALETTE;
    c.spec.palette = {{0, 0, 0}, {200, 0, 0}, {15, 71, 115}};
    // Two alphas for three colors: entry 2 has none and stays opaque.
    c.spec.palette_alpha = {255, 128};
    // Three 4-bit indices fill a byte and a half, so the low half of each second byte is padding.
    c.spec.rows = {{0x01, 0x20}, {0x21, 0x00}};
    const std::vector<uint8_t> black = {0, 0, 0};
    // Works out to 227, 127, 127.
    const std::vector<uint8_t> red = {OnWhite(200, 128), OnWhite(0, 128), OnWhite(0, 128)};
    const std::vector<uint8_t> blue = {15, 71, 115};
    for (const auto* px : {&black, &red, &blue, &blue, &red, &black}) {
      c.expected.insert(c.expected.end(), px->begin(), px->end());
    }
    cases.push_back(c);
  }
  return cases;
}

TEST_F(Png2BmpTest, ConvertsEveryKindOfPng) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.what);
    // The QR panel hands over a PNG under a ".jpg" name.
    const std::string png = dir_ + "/1234567.jpg";
    ASSERT_TRUE(WritePng(png, c.spec));
    ASSERT_EQ(RunPng2Bmp({png}), 0);
    RgbImage image;
    ASSERT_TRUE(ReadBmp(dir_ + "/1234567.bmp", &image));
    EXPECT_EQ(image.width, 3);
    EXPECT_EQ(image.height, 2);
    EXPECT_EQ(std::vector<uint8_t>(image.pixels.begin(), image.pixels.end()), c.expected);
    EXPECT_EQ(Listing(), (std::set<std::string>{"1234567.jpg", "1234567.bmp"}));
    // Removed so that the next case cannot pass by reading this one's BMP.
    ASSERT_EQ(unlink((dir_ + "/1234567.bmp").c_str()), 0);
  }
}

TEST_F(Png2BmpTest, OutputNameReplacesOnlyTheLastExtension) {
  ASSERT_EQ(mkdir((dir_ + "/a.d").c_str(), 0755), 0);
  PngSpec spec = Cases()[0].spec;
  struct Name {
    const char* png;
    const char* bmp;
  };
  // The names cover a second dot in the file name, a dot only in the folder name, which must not
  // be taken for an extension, and a space with quotes, which arrive unchanged because no shell is
  // involved.
  for (const Name& n : {Name{"/a.d/qr.x.png", "/a.d/qr.x.bmp"}, Name{"/a.d/qr", "/a.d/qr.bmp"},
                        Name{"/a.d/my qr \"1\".png", "/a.d/my qr \"1\".bmp"}}) {
    ASSERT_TRUE(WritePng(dir_ + n.png, spec));
    EXPECT_EQ(RunPng2Bmp({dir_ + n.png}), 0) << n.png;
    RgbImage image;
    EXPECT_TRUE(ReadBmp(dir_ + n.bmp, &image)) << n.bmp;
  }
}

TEST_F(Png2BmpTest, BadInputLeavesNoBmp) {
  const std::string good = dir_ + "/good.png";
  ASSERT_TRUE(WritePng(good, Cases()[0].spec));
  std::string bytes;
  ASSERT_TRUE(ReadWholeFile(good, &bytes));
  // Only the bytes are needed from here on; the file would otherwise show up in the final listing.
  ASSERT_EQ(unlink(good.c_str()), 0);

  // A header that claims 20000 x 20000 pixels, then nothing: refused before any picture memory.
  PngSpec huge;
  huge.width = 20000, huge.height = 20000, huge.color_type = PNG_COLOR_TYPE_GRAY;
  std::string huge_bytes;
  {
    const std::string path = dir_ + "/huge-full.png";
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, f);
    png_set_IHDR(png, info, huge.width, huge.height, 8, huge.color_type, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // Frees the structs without png_write_end, so the file stops before any image data or end
    // chunk.
    png_destroy_write_struct(&png, &info);
    fclose(f);
    ASSERT_TRUE(ReadWholeFile(path, &huge_bytes));
    ASSERT_EQ(unlink(path.c_str()), 0);
  }

  struct Bad {
    const char* name;
    std::string content;
  };
  // The cut of 20 bytes removes the 12-byte end chunk and the last 8 bytes of the image data chunk
  // before it. The 33 bytes kept in the next entry are the 8-byte signature and the 25-byte header
  // chunk.
  const Bad cases[] = {
      {"text.png", "<html>Service unavailable</html>"},
      {"empty.png", ""},
      {"cut.png", bytes.substr(0, bytes.size() - 20)},
      {"header-only.png", bytes.substr(0, 33)},
      {"huge.png", huge_bytes},
  };
  for (const Bad& b : cases) {
    ASSERT_TRUE(AppendWhole(dir_ + "/" + b.name, b.content));
    EXPECT_NE(RunPng2Bmp({dir_ + "/" + b.name}), 0) << b.name;
  }
  EXPECT_NE(RunPng2Bmp({dir_ + "/missing.png"}), 0);
  EXPECT_NE(RunPng2Bmp({}), 0);
  // The file is gone by now, but two arguments are refused by their count before anything is
  // opened.
  EXPECT_NE(RunPng2Bmp({good, good}), 0);
  // Started by a web server, a query's words would be its arguments: it does nothing.
  ASSERT_TRUE(WritePng(good, Cases()[0].spec));
  ASSERT_EQ(setenv("GATEWAY_INTERFACE", "CGI/1.1", 1), 0);
  // With a valid PNG and a single argument, status 2 can only come from the environment check. A
  // mismatch does not end the test here, so the variable is still cleared for later runs.
  EXPECT_EQ(RunPng2Bmp({good}), 2);
  unsetenv("GATEWAY_INTERFACE");
  ASSERT_EQ(unlink(good.c_str()), 0);
  // Just the inputs remain: no BMP and no temporary file from any of the runs.
  EXPECT_EQ(Listing(), (std::set<std::string>{"text.png", "empty.png", "cut.png", "header-only.png",
                                              "huge.png"}));
}

// When the BMP cannot be put in place (here a folder already holds its name), the temporary file
// written beside it is removed again.
TEST_F(Png2BmpTest, FailedWriteLeavesNoPartialFile) {
  const std::string png = dir_ + "/qr.png";
  ASSERT_TRUE(WritePng(png, Cases()[0].spec));
  ASSERT_EQ(mkdir((dir_ + "/qr.bmp").c_str(), 0755), 0);
  // The picture itself converts, so the failure comes at the last step: a file cannot be renamed
  // over a folder.
  EXPECT_NE(RunPng2Bmp({png}), 0);
  EXPECT_EQ(Listing(), (std::set<std::string>{"qr.png", "qr.bmp"}));
}

}  // namespace
}  // namespace fm

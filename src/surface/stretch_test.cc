#include "surface/stretch.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>

#include "codec/picture.h"
#include "testing/test_pictures.h"
#include "surface/canvas.h"
#include "surface/canvas_test_util.h"

namespace fm {
namespace {

// The red levels of a grey row stretched in `mode` onto a canvas one row high and `dw` wide.
std::vector<int> StretchedRow(int mode, std::initializer_list<int> levels, int dw) {
  const RgbImage src = GreyRow(levels);
  Canvas out(dw, 1);
  out.SetStretchBltMode(mode);
  out.StretchBlt(0, 0, dw, 1, src, 0, 0, src.width, 1);
  return RedRow(out, 0);
}

TEST(StretchTest, HalftoneAveragesWhenShrinking) {
  RgbImage checker(2, 2, 0);
  const int levels[4] = {0, 200, 100, 100};
  for (int i = 0; i < 4; ++i) checker.at(i % 2, i / 2)[1] = static_cast<uint8_t>(levels[i]);
  checker.at(1, 0)[0] = 255;  // red: 0, 255, 0, 0 averages to 63.75
  Canvas canvas(1, 1);
  canvas.SetStretchBltMode(HALFTONE);
  canvas.StretchBlt(0, 0, 1, 1, checker, 0, 0, 2, 2);
  EXPECT_EQ(canvas.GetPixel(0, 0), RGB(64, 100, 0));

  RgbImage black_white(2, 2, 0);
  black_white.at(1, 0)[2] = black_white.at(0, 1)[2] = 255;
  canvas.StretchBlt(0, 0, 1, 1, black_white, 0, 0, 2, 2);
  EXPECT_EQ(BlueOf(canvas.GetPixel(0, 0)), 128);  // 127.5 rounds up

  struct Case {
    std::initializer_list<int> src;
    int dw;
    std::vector<int> want;
  };
  const Case cases[] = {
      {{10, 20, 30, 40}, 2, {15, 35}},
      {{0, 90, 180}, 2, {30, 150}},           // thirds: (0 + 90 / 2) / 1.5 and (90 / 2 + 180) / 1.5
      {{7, 7, 7, 7, 7, 7, 7}, 3, {7, 7, 7}},  // flat stays flat under uneven coverage
  };
  for (const Case& c : cases) EXPECT_EQ(StretchedRow(HALFTONE, c.src, c.dw), c.want);
}

TEST(StretchTest, HalftoneInterpolatesWhenEnlarging) {
  EXPECT_EQ(StretchedRow(HALFTONE, {0, 100}, 4), (std::vector<int>{0, 25, 75, 100}));
}

// Every horizontal kernel must give the tap-by-tap loop's pixels exactly: noise pictures (where
// any wrong tap, weight or channel shows) through shrinks of every tap count the kernels treat
// differently, enlargements, source rectangles past the edges, pictures too narrow for the
// vector loads, and a copy of the canvas onto itself.
TEST(StretchTest, HalftoneKernelsAgreeToTheByte) {
  struct Case {
    int src_w, src_h;    // noise picture
    int dx, dy, dw, dh;  // destination on a 300 x 120 canvas
    int sx, sy, sw, sh;  // source rectangle
  };
  const Case cases[] = {
      {1600, 90, 0, 0, 1287, 72, 0, 0, 1600, 90},   // two or three taps
      {800, 60, 5, 3, 692, 52, 0, 0, 800, 60},      // two taps, odd last pair
      {240, 66, 0, 0, 40, 11, 0, 0, 240, 66},       // six taps exactly (the thumbnail)
      {280, 30, 0, 0, 40, 4, 0, 0, 280, 30},        // seven taps: the most the vector takes
      {270, 30, 0, 0, 30, 4, 0, 0, 270, 30},        // nine taps: beyond the vector kernel
      {50, 20, -7, -3, 173, 61, 0, 0, 50, 20},      // enlarging, clipped at the top left
      {64, 64, 10, 10, 40, 40, -20, -10, 100, 90},  // source rectangle past every edge
      {5, 4, 0, 0, 3, 3, 0, 0, 5, 4},               // narrower than one vector load
      {301, 7, 250, 100, 90, 30, 1, 1, 299, 6},     // clipped at the bottom right
  };
  uint32_t seed = 12345;
  auto noise = [&seed](int w, int h) {
    RgbImage image(w, h, 0);
    for (uint8_t& b : image.pixels) {
      seed = seed * 1103515245u + 12345u;
      b = static_cast<uint8_t>(seed >> 16);
    }
    return image;
  };
  auto draw = [](StretchKernel kernel, const RgbImage& src, const Case& c) {
    SetStretchKernelForTesting(kernel);
    Canvas canvas(300, 120);
    canvas.SetStretchBltMode(HALFTONE);
    canvas.StretchBlt(c.dx, c.dy, c.dw, c.dh, src, c.sx, c.sy, c.sw, c.sh);
    SetStretchKernelForTesting(StretchKernel::kBest);
    return canvas.image().pixels;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.src_w) + " -> " + std::to_string(c.dw));
    const RgbImage src = noise(c.src_w, c.src_h);
    const PixelBuffer plain = draw(StretchKernel::kPlain, src, c);
    EXPECT_EQ(draw(StretchKernel::kPairs, src, c), plain);
    EXPECT_EQ(draw(StretchKernel::kVector, src, c), plain);
    EXPECT_EQ(draw(StretchKernel::kBest, src, c), plain);
    // Made a band at a time, as a source's rows come ready, the pixels are the same.
    for (int step : {1, 7, 16}) {
      Canvas canvas(300, 120);
      RowStretch rows(canvas.image(), c.dx, c.dy, c.dw, c.dh, src, c.sx, c.sy, c.sw, c.sh);
      for (int ready = 0; ready < src.height && !rows.finished(); ready += step)
        rows.Advance(ready);
      rows.Finish();
      EXPECT_TRUE(rows.finished());
      EXPECT_EQ(canvas.image().pixels, plain) << "step " << step;
    }
    // And from a source that is handed over a row at a time, nowhere whole.
    Canvas streamed(300, 120);
    RowStretch rows(streamed.image(), c.dx, c.dy, c.dw, c.dh, src.width, src.height, c.sx, c.sy, c.sw,
                    c.sh);
    for (int y = 0; y < src.height; ++y) {
      const PixelBuffer row(src.row(y), src.row(y) + src.stride());
      rows.PushRow(row.data());
    }
    EXPECT_TRUE(rows.finished());
    EXPECT_EQ(streamed.image().pixels, plain) << "row by row";
  }

  // Onto itself: every row is made before the first is written, whichever kernel runs.
  const RgbImage page = noise(300, 120);
  PixelBuffer first;
  for (StretchKernel kernel :
       {StretchKernel::kPlain, StretchKernel::kPairs, StretchKernel::kVector}) {
    SetStretchKernelForTesting(kernel);
    Canvas canvas(page);
    canvas.SetStretchBltMode(HALFTONE);
    canvas.StretchBlt(20, 10, 200, 90, canvas.image(), 0, 0, 300, 120);
    SetStretchKernelForTesting(StretchKernel::kBest);
    if (first.empty()) first = canvas.image().pixels;
    EXPECT_EQ(canvas.image().pixels, first);
  }
}

TEST(StretchTest, RowStretchMakesOnlyRowsWhoseSourceRowsAreReady) {
  RgbImage src(240, 66, 0);
  for (size_t i = 0; i < src.pixels.size(); ++i) src.pixels[i] = static_cast<uint8_t>(i % 251);
  Canvas whole(40, 11);
  whole.SetStretchBltMode(HALFTONE);
  whole.StretchBlt(0, 0, 40, 11, src, 0, 0, 240, 66);
  Canvas banded(40, 11);
  RowStretch rows(banded.image(), 0, 0, 40, 11, src, 0, 0, 240, 66);
  rows.Advance(17);  // six source rows a destination row: rows 0 and 1 draw on rows 0 to 11 only
  const size_t row_bytes = 40 * 3;
  const auto& made = banded.image().pixels;
  EXPECT_TRUE(std::equal(made.begin(), made.begin() + 2 * row_bytes, whole.image().pixels.begin()));
  EXPECT_TRUE(
      std::all_of(made.begin() + 2 * row_bytes, made.end(), [](uint8_t b) { return b == 255; }));
  EXPECT_FALSE(rows.finished());
  rows.Advance(18);
  EXPECT_TRUE(std::equal(made.begin(), made.begin() + 3 * row_bytes, whole.image().pixels.begin()));
  rows.Finish();
  EXPECT_EQ(made, whole.image().pixels);
}

TEST(StretchTest, BlackOnWhiteAndsThePixelsItMerges) {
  struct Case {
    std::initializer_list<int> src;
    int dw;
    std::vector<int> want;
  } const cases[] = {
      {{0xF0, 0x3C, 0xFF, 0x81}, 2, {0x30, 0x81}},  // pairs ANDed
      {{0xFF, 0x0F, 0xF3}, 2, {0xFF, 0x03}},        // 3 onto 2: 0 | 1, 2
      {{10, 20}, 4, {10, 10, 20, 20}},              // enlarging repeats
      {{200, 100, 50}, 3, {200, 100, 50}},          // one to one
  };
  for (const Case& c : cases) EXPECT_EQ(StretchedRow(BLACKONWHITE, c.src, c.dw), c.want);
  // From the canvas onto itself, one pixel to the right: every pixel is read before any is
  // written, so nothing is copied twice.
  Canvas self(GreyRow({1, 2, 3, 4}));
  self.StretchBlt(1, 0, 3, 1, self.image(), 0, 0, 3, 1);
  EXPECT_EQ(RedRow(self, 0), (std::vector<int>{1, 1, 2, 3}));
  // Both directions at once: a 2 x 2 block with one dark pixel shrinks to that dark pixel.
  RgbImage block(2, 2, 255);
  block.at(1, 1)[1] = 0;
  Canvas one(1, 1);
  one.StretchBlt(0, 0, 1, 1, block, 0, 0, 2, 2);
  EXPECT_EQ(one.GetPixel(0, 0), RGB(255, 0, 255));
}

TEST(StretchTest, OversizedSourceRectangleRepeatsTheEdge) {
  for (int mode : {BLACKONWHITE, HALFTONE}) {
    Canvas canvas(5, 2);
    canvas.SetStretchBltMode(mode);
    canvas.StretchBlt(0, 0, 5, 2, GreyRow({3, 9}), 0, 0, 5, 2);
    EXPECT_EQ(RedRow(canvas, 0), (std::vector<int>{3, 9, 9, 9, 9})) << mode;
    EXPECT_EQ(RedRow(canvas, 1), (std::vector<int>{3, 9, 9, 9, 9})) << mode;
  }
}

TEST(StretchTest, ClipsTheDestination) {
  Canvas canvas(3, 1);
  canvas.SetStretchBltMode(HALFTONE);
  // Four source pixels onto a 4-wide box that starts one pixel left of the canvas.
  canvas.StretchBlt(-1, 0, 4, 1, GreyRow({10, 20, 30, 40}), 0, 0, 4, 1);
  EXPECT_EQ(RedRow(canvas, 0), (std::vector<int>{20, 30, 40}));
}

// A photo shrunk into a box from a reduced-scale decode looks as it does from the full decode:
// the differences stay at the level of JPEG noise.
TEST(StretchTest, ReducedDecodeStretchesLikeTheFullDecode) {
  char name[] = "/tmp/fm_reduced_XXXXXX";
  const int fd = mkstemp(name);
  ASSERT_GE(fd, 0);
  const std::string photo = MakePhotoJpeg(1600, 1200);
  ASSERT_EQ(write(fd, photo.data(), photo.size()), static_cast<ssize_t>(photo.size()));
  close(fd);
  const std::string path = name;
  const Picture full = LoadPicture(path);
  ASSERT_EQ(full.scale_denom, 1);
  // Sizes photos take in the brochure boxes, and smaller ones.
  const PixelSize boxes[] = {{757, 568}, {692, 519}, {400, 300}, {333, 250}, {150, 112}};
  for (const PixelSize& box : boxes) {
    SCOPED_TRACE(testing::Message() << box.width << " x " << box.height);
    const Picture reduced = LoadPicture(path, [&](int32_t, int32_t) { return box; });
    EXPECT_GT(reduced.scale_denom, 1);
    Canvas a(box.width, box.height), b(box.width, box.height);
    a.SetStretchBltMode(HALFTONE);
    b.SetStretchBltMode(HALFTONE);
    a.StretchBlt(0, 0, box.width, box.height, full.bitmap, 0, 0, 1600, 1200);
    b.StretchBlt(0, 0, box.width, box.height, reduced.bitmap, 0, 0, reduced.bitmap.width,
                 reduced.bitmap.height);
    int64_t total = 0;
    int worst = 0;
    for (size_t i = 0; i < a.image().pixels.size(); ++i) {
      const int d = std::abs(a.image().pixels[i] - b.image().pixels[i]);
      total += d;
      worst = std::max(worst, d);
    }
    const double mean = static_cast<double>(total) / a.image().pixels.size();
    EXPECT_LT(mean, 1.5);
    EXPECT_LE(worst, 24);
  }
  unlink(name);
}

}  // namespace
}  // namespace fm

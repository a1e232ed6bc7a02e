/*
 * Checks the canvas on pictures a few pixels wide, so that each expected level can be worked out
 * by hand. Sources carry known levels, the drawing call runs, and the result is read back as rows
 * of red levels or single pixels. White, 255, marks what was left untouched. Scaled copies appear
 * only with empty sizes or an empty source, where nothing may be drawn.
 */
#include "surface/canvas.h"

#include <gtest/gtest.h>

#include "surface/canvas_test_util.h"
#include "surface/font.h"

namespace fm {
namespace {

TEST(CanvasTest, FreshCanvasState) {
  Canvas canvas(3, 2);
  EXPECT_EQ(canvas.width(), 3);
  EXPECT_EQ(canvas.height(), 2);
  EXPECT_EQ(canvas.GetPixel(2, 1), RGB(255, 255, 255));
  EXPECT_EQ(canvas.GetTextColor(), RGB(0, 0, 0));
  EXPECT_EQ(canvas.selected_font(), DefaultFont());
  EXPECT_EQ(canvas.GetStretchBltMode(), BLACKONWHITE);
  EXPECT_EQ(canvas.SetTextColor(RGB(1, 2, 3)), RGB(0, 0, 0));
  EXPECT_EQ(canvas.SetTextColor(RGB(0, 0, 0)), RGB(1, 2, 3));
  EXPECT_EQ(canvas.SetStretchBltMode(HALFTONE), BLACKONWHITE);
  // An unknown mode answers 0 and leaves HALFTONE in force, as the next line confirms.
  EXPECT_EQ(canvas.SetStretchBltMode(99), 0);
  EXPECT_EQ(canvas.GetStretchBltMode(), HALFTONE);
  EXPECT_EQ(Canvas(0, 5).width(), 0);
}

TEST(CanvasTest, PixelsInsideAndOutside) {
  Canvas canvas(2, 2);
  canvas.SetPixel(1, 0, RGB(10, 20, 30));
  EXPECT_EQ(canvas.GetPixel(1, 0), RGB(10, 20, 30));
  EXPECT_EQ(canvas.image().at(1, 0)[0], 10);  // red is the first byte of a pixel
  // One point just past each of the four edges.
  for (auto [x, y] : {std::pair{-1, 0}, {0, -1}, {2, 0}, {0, 2}}) {
    EXPECT_EQ(canvas.GetPixel(x, y), CLR_INVALID);
    canvas.SetPixel(x, y, 0);  // ignored
  }
}

TEST(CanvasTest, BitBltClipsAtEveryEdge) {
  RgbImage src(3, 3);
  // The red level tells where a pixel came from: 21 is row 2, column 1.
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 3; ++x) src.at(x, y)[0] = static_cast<uint8_t>(10 * y + x);
  struct Case {
    int dx, dy;
    std::vector<std::vector<int>> reds;  // 4 x 4 canvas afterwards, 255 = untouched
  };
  // At (-1, -1) the canvas corner shows source pixel (1, 1), level 11. At (3, 3) only source pixel
  // (0, 0), level 0, still lands. At (2, -2) row 2 is left, cut to 20 and 21. At (-3, 0) the
  // source ends just left of the canvas.
  const Case cases[] = {
      {-1,
       -1,
       {{11, 12, 255, 255}, {21, 22, 255, 255}, {255, 255, 255, 255}, {255, 255, 255, 255}}},
      {3,
       3,
       {{255, 255, 255, 255}, {255, 255, 255, 255}, {255, 255, 255, 255}, {255, 255, 255, 0}}},
      {2,
       -2,
       {{255, 255, 20, 21}, {255, 255, 255, 255}, {255, 255, 255, 255}, {255, 255, 255, 255}}},
      {-3,
       0,
       {{255, 255, 255, 255}, {255, 255, 255, 255}, {255, 255, 255, 255}, {255, 255, 255, 255}}},
  };
  for (const Case& c : cases) {
    Canvas canvas(4, 4);
    canvas.BitBlt(c.dx, c.dy, 3, 3, src);
    for (int y = 0; y < 4; ++y) EXPECT_EQ(RedRow(canvas, y), c.reds[y]) << c.dx << "," << c.dy;
  }
}

TEST(CanvasTest, BitBltPastTheSourceRepeatsItsEdge) {
  Canvas canvas(4, 3);
  // The source is 2 wide and 1 high, so the box runs past it both ways: columns 2 and 3 repeat
  // level 6, and rows 1 and 2 repeat row 0.
  canvas.BitBlt(0, 0, 4, 3, GreyRow({5, 6}));
  for (int y = 0; y < 3; ++y) EXPECT_EQ(RedRow(canvas, y), (std::vector<int>{5, 6, 6, 6}));
}

TEST(CanvasTest, EmptyOrNegativeBoxesDrawNothing) {
  const RgbImage src(2, 2, 0);
  // Destination width and height, then source width and height; each box has one size that is zero
  // or negative.
  const int boxes[][4] = {{0, 2, 2, 2}, {2, 0, 2, 2}, {-2, 2, 2, 2}, {2, 2, 0, 2}, {2, 2, 2, -2}};
  for (int mode : {BLACKONWHITE, HALFTONE}) {
    for (const auto& b : boxes) {
      Canvas canvas(3, 3);
      canvas.SetStretchBltMode(mode);
      canvas.StretchBlt(0, 0, b[0], b[1], src, 0, 0, b[2], b[3]);
      // Less 2, the widths become 0, -2 or -4, so BitBlt too gets nothing to draw.
      canvas.BitBlt(0, 0, b[0] - 2, b[1], src);
      // The source is black, so a single drawn pixel would differ from the white canvas.
      EXPECT_EQ(canvas.image().pixels, Canvas(3, 3).image().pixels);
    }
    Canvas canvas(3, 3);
    canvas.StretchBlt(0, 0, 3, 3, RgbImage(), 0, 0, 1, 1);
    EXPECT_EQ(canvas.GetPixel(1, 1), RGB(255, 255, 255));
  }
}

TEST(CanvasTest, LinesLeaveOutTheirEndPoint) {
  Canvas canvas(5, 5);
  canvas.MoveToEx(0, 0);
  canvas.LineTo(3, 0);
  EXPECT_EQ(RedRow(canvas, 0), (std::vector<int>{0, 0, 0, 255, 255}));
  canvas.LineTo(3, 3);  // continues from the last end point
  canvas.LineTo(0, 0);  // diagonal back
  // The line down gives (3, 0) to (3, 2), and the diagonal gives (3, 3), (2, 2) and (1, 1).
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(canvas.GetPixel(3, i), RGB(0, 0, 0));
    EXPECT_EQ(canvas.GetPixel(3 - i, 3 - i), RGB(0, 0, 0));
  }
  // Black from the first line; the diagonal ends here and leaves it out.
  EXPECT_EQ(canvas.GetPixel(0, 0), RGB(0, 0, 0));
  EXPECT_EQ(canvas.GetPixel(1, 0), RGB(0, 0, 0));
  EXPECT_EQ(canvas.GetPixel(0, 1), RGB(255, 255, 255));
  // A line partly outside draws its inside part only; one wholly outside draws nothing.
  canvas.MoveToEx(-10, 4);
  // Of the twelve steps from -10 to 1, only columns 0 and 1 lie on the canvas.
  canvas.LineTo(2, 4);
  EXPECT_EQ(RedRow(canvas, 4), (std::vector<int>{0, 0, 255, 255, 255}));
  canvas.MoveToEx(-1000000, -5);
  canvas.LineTo(1000000, -5);
}

TEST(CanvasTest, CopyOntoItself) {
  Canvas canvas(4, 1);
  for (int x = 0; x < 4; ++x) canvas.SetPixel(x, 0, RGB(static_cast<uint8_t>(x), 0, 0));
  // Copied in place from left to right, level 0 would spread over the whole row; reading the old
  // picture gives 0, 0, 1, 2.
  canvas.BitBlt(1, 0, 3, 1, canvas.image());
  EXPECT_EQ(RedRow(canvas, 0), (std::vector<int>{0, 0, 1, 2}));
}

}  // namespace
}  // namespace fm

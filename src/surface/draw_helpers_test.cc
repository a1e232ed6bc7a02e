/*
 * Checks the drawing helpers against numbers worked out by hand and against pictures drawn by
 * simpler means. The wrapping tests draw the same text twice, once through DrawWrappedText and
 * once with plain TextOutA calls or the slow WrapByDropping, and compare the pixels of the two
 * canvases. The fitting tests first measure the text at several sizes, then use those widths and
 * one pixel less as the limits, so no font's metrics are written into the expectations. Tests that
 * reach the error log make a TestCatalog first, because the log goes to its program folder.
 */
#include "surface/draw_helpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "base/files.h"
#include "base/numeric.h"
#include "base/run_error.h"
#include "base/text.h"
#include "config/error_log.h"
#include "testing/test_catalog.h"

namespace fm {
namespace {

// 2540 / 96 is 26.4583, about one part in 7,000 more than HimetricPerPixel, so a round trip drifts
// by half a pixel near 3,500 pixels and then rounds up: 4000 comes back as 4001. Both 2645 (99.98)
// and 2646 (100.02) give 100.
TEST(DrawHelpersTest, PictureSizesInPixels) {
  const struct {
    int32_t himetric, pixels;
  } cases[] = {{2646, 100},
               {2645, 100},
               {0, 0},
               {26, 1},
               {PixelsToHimetric(2550), 2550},
               // Around 3,500 pixels and more the two constants differ by a pixel.
               {PixelsToHimetric(3300), 3300},
               {PixelsToHimetric(4000), 4001}};
  for (const auto& c : cases) EXPECT_EQ(HimetricToPixels(c.himetric), c.pixels) << c.himetric;
}

TEST(DrawHelpersTest, MulDivRoundsToNearest) {
  EXPECT_EQ(MulDiv(48, 96, 72), 64);
  EXPECT_EQ(MulDiv(42, 96, 72), 56);
  EXPECT_EQ(MulDiv(7, 96, 72), 9);  // 9.33
  EXPECT_EQ(MulDiv(5, 96, 72), 7);  // 6.67
  EXPECT_EQ(MulDiv(3, 1, 2), 2);    // halves away from zero
  EXPECT_EQ(MulDiv(-3, 1, 2), -2);
  EXPECT_EQ(MulDiv(1, 1, 0), -1);
  // The quotient 2^33 does not fit in int32_t, and overflow gives the same -1 as a zero divisor,
  // so a caller cannot tell the two apart.
  EXPECT_EQ(MulDiv(1 << 30, 8, 1), -1);
}

TEST(DrawHelpersTest, PointFontsUseTheScreenResolution) {
  Canvas canvas(10, 10);
  auto font = CreatePointFont(canvas, 48, "Times New Roman", true, false);
  EXPECT_EQ(font->em_pixels(), 64);
  // A negative height asks Font::Create for an em height, a positive one for a cell height; the
  // minus sign is what makes 48 points come out as an em of 64 pixels.
  EXPECT_EQ(font->cell_height(), Font::Create("Times New Roman", -64, 700, false)->cell_height());
  // The face name is resolved by the installed fonts, so this expectation needs Liberation Serif
  // to be the match for Times New Roman on the machine that runs the test.
  EXPECT_NE(font->file().find("LiberationSerif-Bold."), std::string::npos);
  EXPECT_EQ(canvas.selected_font(), DefaultFont());  // made, not selected
}

TEST(DrawHelpersTest, PictureFromBitmap) {
  EXPECT_FALSE(PictureFromBitmap(RgbImage()).has_value());
  auto picture = PictureFromBitmap(RgbImage(100, 50));
  ASSERT_TRUE(picture.has_value());
  // 100 * 2540 / 96 is 2645.83, rounded to 2646.
  EXPECT_EQ(picture->himetric_width, 2646);
  EXPECT_EQ(picture->bitmap.height, 50);
}

// The cut is at the last dot of the whole string, wherever it stands: a dot in a folder's name
// counts when the file name has none, and a text without a dot comes back whole.
TEST(DrawHelpersTest, StripExtension) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {{"/tmp/123.jpg", "/tmp/123"}, {"/srv/site.v2/brochure", "/srv/site"},
               {"no_dot", "no_dot"},         {"name.", "name"},
               {"a.tar.gz", "a.tar"},        {"", ""}};
  for (const auto& c : cases) EXPECT_EQ(StripExtension(c.in), c.out) << c.in;
}

// How often a placement halves decides odd sizes. CentredInColumnX halves the difference once:
// (900 - 301) / 2 + 30 is 329, where halving each width separately would give 330. With -101 a
// floor instead of truncation would give -21.
TEST(DrawHelpersTest, Placement) {
  EXPECT_EQ(CentredX(2550, 101), 1225);             // 1275 - 50
  EXPECT_EQ(CentredX(2551, 100), 1225);             // 1275 - 50
  EXPECT_EQ(CentredInColumnX(30, 900, 301), 329);   // 599 \ 2 + 30
  EXPECT_EQ(CentredInColumnX(30, 900, 1001), -20);  // -101 \ 2 truncates toward zero
  EXPECT_EQ(RightAlignedX(2498, 300), 2198);
}

// Holds two canvases of one size with the same font selected: the code under test draws on
// canvas_, the expected lines go on reference_, and equal pixels prove both the breaks and the
// positions.
class WrapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    font_ = CreatePointFont(canvas_, 24, "Times New Roman", false, false);
    canvas_.SelectObject(font_.get());
    reference_.SelectObject(font_.get());
    // The tests count lines in multiples of cy_, which relies on a line's height being the same
    // whatever letters it holds.
    cy_ = canvas_.GetTextExtentPoint32A("x").cy;
  }
  // Measures in the font selected in canvas_, so font_ must stay selected there for the rooms
  // built from these widths to be right.
  int W(std::string_view s) { return canvas_.GetTextExtentPoint32A(s).cx; }

  Canvas canvas_{600, 300};
  Canvas reference_{600, 300};
  std::unique_ptr<Font> font_;
  int cy_ = 0;
};

TEST_F(WrapTest, EmptyOrBlankTextDrawsNothing) {
  for (const char* text : {"", "    "}) {
    EXPECT_EQ(DrawWrappedText(canvas_, text, 10, 10, 500, 40), 40);
  }
  EXPECT_EQ(canvas_.image().pixels, reference_.image().pixels);
}

// The outer spaces are trimmed before measuring, so they neither shift the text nor use up room.
// The room is counted from the unrounded 10.5, which makes it exactly W(text); next_x is different
// so that using it for the first line would show.
TEST_F(WrapTest, TextThatFitsIsDrawnOnceAtTheRoundedFirstX) {
  const std::string text = "Ocean view deck";
  // 10.5 rounds to 10 (half to even); the limit equals the width exactly, which fits.
  EXPECT_EQ(DrawWrappedText(canvas_, "  " + text + " ", 10.5, 3, 10.5 + W(text), 20), 20 + cy_);
  reference_.TextOutA(10, 20, text);
  EXPECT_EQ(canvas_.image().pixels, reference_.image().pixels);
}

TEST_F(WrapTest, BreaksAtTheLastSpaceThatFits) {
  const std::string text = "Granite counters throughout kitchen";
  // Room for "Granite counters" but not for "Granite counters throughout"; the next lines start
  // at next_x with their own room.
  const double first_x = 100.5, next_x = 40;
  const double right = first_x + W("Granite counters") + 2;
  // These two assertions check the premise, not the code: with other font widths the text could
  // break elsewhere and the two expected lines would be wrong.
  ASSERT_LT(right - first_x, W("Granite counters throughout"));
  ASSERT_GE(right - next_x, W("throughout kitchen"));
  EXPECT_EQ(DrawWrappedText(canvas_, text, first_x, next_x, right, 5), 5 + 2 * cy_);
  reference_.TextOutA(100, 5, "Granite counters");
  reference_.TextOutA(40, 5 + cy_, "throughout kitchen");
  EXPECT_EQ(canvas_.image().pixels, reference_.image().pixels);
}

// The room is the first word plus one space, and the text has three spaces. The whole run of
// spaces at the break disappears: none is drawn after the first word or before the second.
TEST_F(WrapTest, TwoWordsOnlyTheFirstFits) {
  const double right = 60 + W("Pool") + W(" ");  // "Pool Spa" is wider
  ASSERT_LT(right - 60, W("Pool Spa"));
  ASSERT_GE(right - 5, W("Spa"));
  EXPECT_EQ(DrawWrappedText(canvas_, "Pool   Spa", 60, 5, right, 0), 2 * cy_);
  reference_.TextOutA(60, 0, "Pool");
  reference_.TextOutA(5, cy_, "Spa");
  EXPECT_EQ(canvas_.image().pixels, reference_.image().pixels);
}

TEST_F(WrapTest, AWordWiderThanTheLineBreaksBetweenCharacters) {
  const std::string word = "Oversizedgaragebays";
  const double right = 200 + W("Oversized") + 1;  // "Oversizedg" does not fit
  ASSERT_LT(right - 200, W("Oversizedg"));
  // The next lines have room for "garagebays" but not for "garagebays ok".
  const double next_x = right - W("garagebays") - 1;
  ASSERT_LT(right - next_x, W("garagebays ok"));
  // The first break falls inside the word, since it has no space to break at. What is left of the
  // word then shares a line with the next word only if both fit, so the second break is at the
  // space again: three lines in all.
  EXPECT_EQ(DrawWrappedText(canvas_, word + " ok", 200, next_x, right, 0), 3 * cy_);
  reference_.TextOutA(200, 0, "Oversized");
  reference_.TextOutA(static_cast<int>(next_x), cy_, "garagebays");
  reference_.TextOutA(static_cast<int>(next_x), 2 * cy_, "ok");
  EXPECT_EQ(canvas_.image().pixels, reference_.image().pixels);
}

// A word in any alphabet breaks between whole characters, never inside one's bytes.
TEST_F(WrapTest, AWordBreaksBetweenWholeCharacters) {
  // These characters take two or three bytes each in UTF-8, so the first four are 8 or 12 bytes
  // long. A break counted in bytes could split one and draw stray bytes.
  for (const char* word :
       {"\u0141\u0142\u0141\u0142\u0141\u0142", "\u0395\u03bb\u03ad\u03bd\u03b7\u03c2",
        "\u1ec5\u1ec5\u1ec5\u1ec5\u1ec5\u1ec5", "\u0416\u0416\u0416\u0416\u0416\u0416"}) {
    SCOPED_TRACE(word);
    // Fresh canvases remove what the previous word drew. A new canvas starts with the default
    // font, so the test font has to be selected again on both.
    canvas_ = Canvas(600, 300);
    canvas_.SelectObject(font_.get());
    reference_ = Canvas(600, 300);
    reference_.SelectObject(font_.get());
    // Room for the first four characters of the word, not five.
    const std::string four(word, CharacterPrefix(word, 4));
    const std::string five(word, CharacterPrefix(word, 5));
    const double right = 10 + W(four) + 1;
    ASSERT_LT(right - 10, W(five));
    EXPECT_EQ(DrawWrappedText(canvas_, word, 10, 10, right, 0), 2 * cy_);
    reference_.TextOutA(10, 0, four);
    reference_.TextOutA(10, cy_, std::string(word).substr(four.size()));
    EXPECT_EQ(canvas_.image().pixels, reference_.image().pixels);
  }
}

TEST_F(WrapTest, ACharacterWiderThanTheRoomTakesALineOfItsOwn) {
  // No room at all: every character still comes out, one a line, and the call ends.
  EXPECT_EQ(DrawWrappedText(canvas_, "WM W", 10, 10, 10, 0), 3 * cy_);
  EXPECT_EQ(DrawWrappedText(canvas_, "ab", 10, 10, -500, 0), 2 * cy_);
}

// The wrapping as first written: measure the whole rest, drop a word or a character, measure
// again. Simple and slow (a long feature took minutes); the drawing must not differ from it.
int32_t WrapByDropping(Canvas& canvas, std::string_view text, double first_x, double next_x,
                       double right_edge, int32_t y) {
  // Serves as the reference for the random test. Each line starts as the whole remaining text and
  // loses its end until it fits; what was taken off becomes the text of the next line.
  std::string s = Trim(text);
  for (int line = 0; !s.empty(); ++line) {
    const double x = line == 0 ? first_x : next_x;
    const double limit = RoundHalfEven(right_edge - x);
    std::string rest;
    Size extent = canvas.GetTextExtentPoint32A(s);
    // Stopping at one byte guarantees that each line uses something up, so the outer loop ends
    // even when there is no room.
    while (extent.cx > limit && s.size() > 1) {
      const size_t space = s.rfind(' ');
      if (space != std::string::npos) {
        // Pieces come off from right to left, so each goes to the front of rest to keep the order.
        // The space goes along to separate the words: "a b c" leaves "a b" and " c", and then "a"
        // and " b c".
        rest.insert(0, s, space, std::string::npos);
        s.resize(space + 1);
      } else {
        // Takes off one byte, not one character, so this function is a valid reference only for
        // ASCII text such as the random letters below.
        rest.insert(rest.begin(), s.back());
        s.pop_back();
      }
      s = Trim(s);
      extent = canvas.GetTextExtentPoint32A(s);
    }
    canvas.TextOutA(static_cast<int>(RoundHalfEven(x)), y, s);
    y += extent.cy;
    s = Trim(rest);
  }
  return y;
}

TEST_F(WrapTest, SameLinesAsDroppingOneWordOrCharacterAtATime) {
  // A fixed seed repeats the same sequence of texts with the same C library, so a failure can be
  // reproduced.
  std::srand(7);
  const char letters[] = "iIlWMm.  ";
  for (int round = 0; round < 150; ++round) {
    std::string text;
    const int length = std::rand() % 90;
    // sizeof counts the closing zero byte, so one is subtracted to leave the nine letters. The
    // space is there twice, which makes runs of spaces and blank ends common.
    for (int i = 0; i < length; ++i) text += letters[std::rand() % (sizeof letters - 1)];
    // The half pixel in first_x exercises rounding to even for the position, and makes the room of
    // later lines end in .5 as well. The first room runs from -20 to 279 pixels, so it is
    // sometimes negative.
    const double first_x = std::rand() % 200 + 0.5, next_x = std::rand() % 200;
    const double right = first_x + std::rand() % 300 - 20;
    SCOPED_TRACE("\"" + text + "\" right " + std::to_string(right));
    Canvas drawn{500, 400}, expected{500, 400};
    drawn.SelectObject(font_.get());
    expected.SelectObject(font_.get());
    EXPECT_EQ(DrawWrappedText(drawn, text, first_x, next_x, right, 3),
              WrapByDropping(expected, text, first_x, next_x, right, 3));
    EXPECT_EQ(drawn.image().pixels, expected.image().pixels);
  }
}

TEST_F(WrapTest, AFeatureOfAMillionCharactersEnds) {
  // Drawn below the canvas: what counts is that the breaking ends, and soon.
  const std::string word(1000000, 'x');
  const int32_t bottom = DrawWrappedText(canvas_, word + " " + word, 0, 0, 2000, 400);
  // At most 2000 / W("x") characters a line.
  EXPECT_GE((bottom - 400) / cy_, 1000 * W("x"));
}

TEST(FitFontTest, PicksTheLargestSizeThatFits) {
  Canvas canvas(10, 10);
  const std::string text = "Kova Realty Network of Long Island";
  auto width_at = [&](int points) {
    auto f = CreatePointFont(canvas, points, "Arial", true, false);
    const Font* before = canvas.SelectObject(f.get());
    const int w = canvas.GetTextExtentPoint32A(text).cx;
    // The font made here is freed on return, so the earlier one has to be selected again first.
    canvas.SelectObject(before);
    return w;
  };
  const int w72 = width_at(72), w70 = width_at(70), w68 = width_at(68);
  ASSERT_GT(w72, w70);
  ASSERT_GT(w70, w68);
  const struct {
    int limit;
    int points;
    int width;
  } cases[] = {{w72, 72, w72}, {w72 - 1, 70, w70}, {w68, 68, w68}, {w70 - 1, 68, w68}};
  // Each limit is either exactly a size's width, which must be accepted, or one pixel less, which
  // must push the choice down by one step of 2 points.
  for (const auto& c : cases) {
    FittedFont fit = FitFontToWidth(canvas, text, 72, "Arial", true, c.limit);
    EXPECT_EQ(fit.font->em_pixels(), MulDiv(c.points, 96, 72)) << c.limit;
    EXPECT_EQ(fit.width, c.width);
    EXPECT_EQ(fit.height, fit.font->cell_height());
    EXPECT_EQ(fit.previous, DefaultFont());
    EXPECT_EQ(canvas.selected_font(), fit.font.get());
    EXPECT_FALSE(fit.font->synthetic_italic());
    // Must come before fit goes out of scope and frees the selected font; it also makes the
    // default font the previous one for the next pass.
    canvas.SelectObject(fit.previous);
  }
}

TEST(FitFontTest, StopsAtTheFloor) {
  Canvas canvas(10, 10);
  // No text fits a limit of 0, so only the floor ends the search.
  FittedFont even = FitFontToWidth(canvas, "Anything", 72, "Arial", false, 0);
  EXPECT_EQ(even.font->em_pixels(), MulDiv(6, 96, 72));  // 72, 70, ... 6
  canvas.SelectObject(even.previous);
  FittedFont odd = FitFontToWidth(canvas, "Anything", 11, "Arial", false, 0);
  EXPECT_EQ(odd.font->em_pixels(), MulDiv(7, 96, 72));  // 11, 9, 7; 5 would be below 6
  canvas.SelectObject(odd.previous);
  FittedFont small = FitFontToWidth(canvas, "Anything", 4, "Arial", false, 0);
  EXPECT_EQ(small.font->em_pixels(), MulDiv(4, 96, 72));  // a start below the floor is kept
  canvas.SelectObject(small.previous);
}

TEST(FitLineTest, FloorIsSixtyPerCentRoundedUp) {
  // 60 per cent of 48 is 28.8, giving 29, and of 42 is 25.2, giving 26; 50 gives exactly 30 and is
  // not raised.
  const struct { int points, floor; } cases[] = {{48, 29}, {42, 26}, {72, 44}, {50, 30}, {10, 6}};
  for (const auto& c : cases) EXPECT_EQ(LineFloorPoints(c.points), c.floor) << c.points;
}

// A line keeps its size while it fits, steps down by 2 points to the floor, and only at the floor
// is cut with "..."; each cut writes one error-log line naming the listing and the text.
TEST(FitLineTest, ShrinksToTheFloorThenShortens) {
  TestCatalog catalog;  // the program folder the error log goes to
  const std::string log = LogFolder() + "flyermill.err.log";
  Canvas canvas(10, 10);
  const LineFont font{"Times New Roman", 48, false, true};
  const std::string text = "Rancho Santa Margarita, CA";
  auto width_at = [&](int points) {
    auto f = CreatePointFont(canvas, points, font.face, font.bold, font.italic);
    const Font* before = canvas.SelectObject(f.get());
    const int w = canvas.GetTextExtentPoint32A(text).cx;
    canvas.SelectObject(before);
    return w;
  };
  // The floor for 48 points is 29, but steps of 2 from 48 reach 30 and then 28, which is below it.
  // The smallest size used is therefore 30.
  const int w48 = width_at(48), w46 = width_at(46), w30 = width_at(30);
  ASSERT_GT(w48, w46);
  const struct {
    int room;
    int points;
    bool shortened;
  } cases[] = {{w48 + 100, 48, false}, {w48, 48, false},    {w48 - 1, 46, false}, {w46, 46, false},
               {w30, 30, false},       {w30 - 1, 30, true}, {w30 / 2, 30, true},  {0, 30, true}};
  int logged = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.room);
    const Font* outer = canvas.selected_font();
    std::string drawn;
    {
      FontScope fonts(canvas);
      const FittedLine line = FitLineToWidth(canvas, fonts, text, font, c.room, {98765, "place"});
      EXPECT_EQ(line.points, c.points);
      EXPECT_EQ(canvas.selected_font()->em_pixels(), MulDiv(c.points, 96, 72));
      EXPECT_EQ(line.shortened, c.shortened);
      drawn = line.text;
      EXPECT_LE(line.width, std::max(c.room, 0));
      EXPECT_EQ(line.width, canvas.GetTextExtentPoint32A(line.text).cx);
      if (!c.shortened) {
        EXPECT_EQ(line.text, text);
        EXPECT_EQ(line.width, width_at(c.points));
      } else if (c.room > 0) {
        // The longest start that fits with its dots: one more character would not.
        ASSERT_GE(line.text.size(), 3u);
        EXPECT_EQ(line.text.substr(line.text.size() - 3), "...");
        const std::string kept = line.text.substr(0, line.text.size() - 3);
        EXPECT_EQ(text.substr(0, kept.size()), kept);
        // Spaces before the dots are trimmed, so when the next character is a space the longer
        // candidate equals the drawn text and proves nothing; that case is skipped.
        const std::string longer = RTrim(text.substr(0, kept.size() + 1)) + "...";
        if (longer != line.text) {
          EXPECT_GT(canvas.GetTextExtentPoint32A(longer).cx, c.room);
        }
      } else {
        EXPECT_EQ(line.text, "");  // not even the dots fit
      }
    }
    EXPECT_EQ(canvas.selected_font(), outer);
    if (c.shortened) {
      ++logged;
      std::string text_log;
      ASSERT_TRUE(ReadWholeFile(log, &text_log));
      std::vector<std::string> lines;
      for (size_t at = 0, end; (end = text_log.find("\r\n", at)) != std::string::npos;
           at = end + 2) {
        lines.push_back(text_log.substr(at, end - at));
      }
      // The log is appended to from case to case, so its line count must equal the number of cuts
      // so far. A fitted text that logged anything would upset it.
      ASSERT_EQ(static_cast<int>(lines.size()), logged);
      // The kept characters are the drawn length less three dots. With a room of 0 the drawn text
      // is empty and the count is 0, which the size test keeps from wrapping round.
      EXPECT_NE(lines.back().find(
                    "Text shortened: listing 98765, place \"" + text + "\" drawn as \"" + drawn +
                    "\" (" + std::to_string(drawn.size() < 3 ? 0 : drawn.size() - 3) +
                    " of 26 characters at 30 points in " + std::to_string(c.room) + " pixels)"),
                std::string::npos)
          << lines.back();
    } else {
      // The cases that fit come first, so this shows that no log file is even created until a text
      // is cut.
      EXPECT_EQ(logged == 0, !std::filesystem::exists(log));
    }
  }
}

// A text in any alphabet is cut between whole characters, and the log counts characters.
TEST(FitLineTest, ShortensBetweenWholeCharacters) {
  TestCatalog catalog;
  Canvas canvas(10, 10);
  const LineFont font{"Times New Roman", 48, false, false};
  const std::string text =
      "\u0395\u03bb\u03ad\u03bd\u03b7 "
      "\u03a0\u03b1\u03c0\u03b1\u03b4\u03bf\u03c0\u03bf\u03cd\u03bb\u03bf\u03c5";
  for (int room : {60, 90, 120, 150, 200}) {
    SCOPED_TRACE(room);
    FontScope fonts(canvas);
    const FittedLine line = FitLineToWidth(canvas, fonts, text, font, room, {98765, "agent name"});
    ASSERT_TRUE(line.shortened);
    ASSERT_GE(line.text.size(), 3u);
    const std::string kept = line.text.substr(0, line.text.size() - 3);
    EXPECT_TRUE(IsUtf8(line.text)) << line.text;
    EXPECT_EQ(text.substr(0, kept.size()), kept);
    // Counting the characters kept and turning the count back into bytes gives the same length
    // only if the cut is at the end of a whole character.
    EXPECT_EQ(CharacterPrefix(text, CharacterCount(kept)), kept.size());
  }
  std::string log;
  ASSERT_TRUE(ReadWholeFile(LogFolder() + "flyermill.err.log", &log));
  // The text is 5 + 1 + 12 = 18 characters but 35 bytes, so 18 shows that the log counts
  // characters. The room of 60 is the first in the loop.
  EXPECT_NE(log.find(" of 18 characters at 30 points in 60 pixels)"), std::string::npos) << log;
}

TEST(FontScopeTest, PutsThePreviousFontBackOnEveryWayOut) {
  Canvas canvas(10, 10);
  // Declared outside the try block so that it is still alive when the scope selects it back.
  auto outer = Font::Create("Arial", -20, 400, false);
  canvas.SelectObject(outer.get());
  try {
    FontScope scope(canvas);
    scope.Select(CreatePointFont(canvas, 48, "Arial", false, false));
    const Font* bold = scope.Adopt(CreatePointFont(canvas, 48, "Arial", true, false));
    canvas.SelectObject(bold);
    FittedFont fit = FitFontToWidth(canvas, "x", 20, "Arial", false, 1000);
    EXPECT_EQ(fit.previous, bold);
    // fit is destroyed before scope. Moving its font into scope keeps the selected font alive
    // until the outer one has been selected again.
    scope.Adopt(std::move(fit.font));
    EXPECT_EQ(scope.previous(), outer.get());
    // Leaves the block by an exception, so only the destructor of scope can put the outer font
    // back.
    throw RunError(kErrSubscript, "Subscript out of range");
  } catch (const RunError&) {
  }
  EXPECT_EQ(canvas.selected_font(), outer.get());
}

}  // namespace
}  // namespace fm

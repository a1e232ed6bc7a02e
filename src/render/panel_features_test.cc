#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/run_error.h"
#include "config/settings.h"
#include "listing/listing_sheet.h"
#include "render/brochure_data.h"
#include "render/layout_test_util.h"
#include "render/panel_pictures_test_util.h"
#include "render/template_frame.h"
#include "surface/canvas.h"
#include "testing/test_catalog.h"

namespace fm {
namespace pictures_test {
namespace {

constexpr int32_t kListing = 98765;

// The sheet of a listing with the banner and agent decision given.
ListingSheet Sheet(const std::string& banner = "", bool shows_agent = false) {
  ListingSheet sheet;
  sheet.key = kListing;
  sheet.number = "A123";
  sheet.banner = banner;
  sheet.shows_agent = shows_agent;
  return sheet;
}

constexpr Colour kHeadingColour = RGB(0, 150, 0);
constexpr Colour kArrowColour = RGB(200, 0, 0);
constexpr Colour kLogoColour = RGB(180, 0, 180);
constexpr int kHeadingWidth = 300;
constexpr int kHeadingHeight = 60;
constexpr int kArrowWidth = 35;  // as the sample's arrow.gif
constexpr int kArrowHeight = 30;

struct LayoutFeatures {
  std::string_view layout;
  const char* heading;
  int heading_x;
  int heading_y;
  const char* arrow;
  int bullet_x;
  const char* face;
};
const LayoutFeatures k01{.layout = "01",
                         .heading = "features.gif",
                         .heading_x = 950,
                         .heading_y = 900,
                         .arrow = "arrow.gif",
                         .bullet_x = 1000,
                         .face = "Times New Roman"};
const LayoutFeatures k02{.layout = "02",
                         .heading = "features02.gif",
                         .heading_x = 888,
                         .heading_y = 1248,
                         .arrow = "arrow02.gif",
                         .bullet_x = 928,
                         .face = "Myriad Pro"};

class FeaturesTest : public PictureFolderTest {
 protected:
  void WritePictures(const LayoutFeatures& l, int arrow_width = kArrowWidth) {
    WritePicture(App(l.heading), PlainPicture(kHeadingWidth, kHeadingHeight, kHeadingColour));
    WritePicture(App(l.arrow), PlainPicture(arrow_width, kArrowHeight, kArrowColour));
  }
  // A white page with the heading picture in place.
  static Canvas PageWithHeading(const LayoutFeatures& l) {
    Canvas page(kPageWidth, kPageHeight);
    page.BitBlt(l.heading_x, l.heading_y, kHeadingWidth, kHeadingHeight,
                PlainPicture(kHeadingWidth, kHeadingHeight, kHeadingColour));
    return page;
  }
  // One feature as the panel should draw it: bullet, then the text (one line) at `x`.
  static int DrawFeature(Canvas& page, const LayoutFeatures& l, int x, int y,
                         const std::string& text, int arrow_width = kArrowWidth) {
    page.BitBlt(l.bullet_x, y + 16, arrow_width, kArrowHeight,
                PlainPicture(arrow_width, kArrowHeight, kArrowColour));
    DrawText(page, l.face, 48, false, x, y, text);
    return y + Measure(l.face, 48, false, text).cy;
  }
};

// Heading, bullets and one-line features land exactly where the layout puts them; a blank
// feature takes no room; the panel leaves the font it found and draws in the canvas's black.
TEST_F(FeaturesTest, BothLayoutsPlaceHeadingBulletsAndLines) {
  for (const LayoutFeatures* l : {&k01, &k02}) {
    SCOPED_TRACE(l->heading);
    WritePictures(*l);
    TemplateFrame frame(LayoutNamed(l->layout), drawing().context());
    SelectedFont font(frame.canvas);
    frame.DrawFeatures(Sheet(), {"Pool and spa", "   ", "  Three car garage "});

    Canvas expected = PageWithHeading(*l);
    const int first_x = l->bullet_x + 52;  // 1.5 x 35 = 52.5, rounded half to even
    int y = l->heading_y + kHeadingHeight + 20;
    y = DrawFeature(expected, *l, first_x, y, "Pool and spa");
    y = DrawFeature(expected, *l, first_x, y, "Three car garage");
    EXPECT_EQ(DiffBox(frame.canvas.image(), expected.image()), Rect{});
    EXPECT_EQ(frame.featuresBottom, y);
    EXPECT_EQ(frame.canvas.selected_font(), font.get());
    EXPECT_EQ(frame.canvas.GetTextColor(), kBlack);
    EXPECT_EQ(ErrorLog(), "");
  }
}

// The first line starts 1.5 bullet widths right of the bullet, rounded half to even.
TEST_F(FeaturesTest, FirstLineFollowsTheBulletWidth) {
  const struct {
    int arrow_width;
    int first_x;
  } cases[] = {{35, 1052}, {33, 1050}, {37, 1056}, {36, 1054}, {34, 1051}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arrow_width);
    WritePictures(k01, c.arrow_width);
    TemplateFrame frame(LayoutNamed("01"), drawing().context());
    frame.DrawFeatures(Sheet(), {"Pool"});
    Canvas expected = PageWithHeading(k01);
    const int bottom = DrawFeature(expected, k01, c.first_x, 980, "Pool", c.arrow_width);
    EXPECT_EQ(DiffBox(frame.canvas.image(), expected.image()), Rect{});
    EXPECT_EQ(frame.featuresBottom, bottom);
  }
}

// A long feature: one bullet beside its first line, later lines at the bullet's x, lines
// stepping by the font's cell height, nothing past the right edge.
TEST_F(FeaturesTest, LongFeatureWrapsUnderItsBullet) {
  WritePictures(k01);
  TemplateFrame frame(LayoutNamed("01"), drawing().context());
  std::string text;
  for (int i = 0; i < 40; ++i) text += "spacious ";
  frame.DrawFeatures(Sheet(), {text, "Pool"});

  const RgbImage& image = frame.canvas.image();
  const int h = Measure("Times New Roman", 48, false, "Pool").cy;
  const int y0 = 980;
  const int lines = (frame.featuresBottom - y0) / h - 1;  // the last line is "Pool"
  ASSERT_EQ((frame.featuresBottom - y0) % h, 0);
  ASSERT_GE(lines, 3);
  auto is_arrow = [](const uint8_t* p) { return RGB(p[0], p[1], p[2]) == kArrowColour; };
  for (int line = 0; line <= lines; ++line) {
    SCOPED_TRACE(line);
    const int top = y0 + line * h;
    const Rect arrows = FindPixels(image, Rect{0, top, kPageWidth, top + h}, is_arrow);
    const bool bulleted = line == 0 || line == lines;
    if (bulleted) {
      EXPECT_EQ(arrows, (Rect{1000, top + 16, 1035, top + 46}));
    } else {
      EXPECT_TRUE(arrows.empty()) << arrows;
    }
    const Rect ink = InkBox(image, Rect{bulleted ? 1040 : 0, top, kPageWidth, top + h});
    const int start = bulleted ? 1052 : 1000;
    EXPECT_GE(ink.left, start);
    EXPECT_LT(ink.left, start + 12);
  }
  EXPECT_EQ(InkBox(image, Rect{2500, 0, kPageWidth, kPageHeight}), Rect{});
}

// A feature list never reaches the photos below it: a list too long for its room is drawn
// smaller, down to 28 points, and what still does not fit is left out with one log line. Layout
// 01's room ends above its address line (its lower photos move down under the list), layout 02's
// at its photo row.
TEST_F(FeaturesTest, LongListsEndAboveThePhotos) {
  auto many = [](int n, const std::string& text) { return std::vector<std::string>(n, text); };
  std::string megabyte;
  while (megabyte.size() < (1u << 20)) megabyte += "wide open plan ";
  std::string wrapping;  // two lines at 48 points in either layout
  for (int i = 0; i < 9; ++i) wrapping += "spacious ";
  struct Case {
    const char* name;
    const LayoutFeatures* l;
    std::vector<std::string> features;
    int list_bottom;
    bool full_size;  // drawn at the layout's 48 points
    int drawn;       // -1: fewer than all, as the log says
  };
  std::vector<Case> cases = {
      {"02 seven", &k02, many(7, "Pool and spa"), 1945, true, 7},
      {"02 nine", &k02, many(9, "Pool and spa"), 1945, false, 9},
      {"02 nine wrapping", &k02, many(9, wrapping), 1945, false, 9},
      {"02 forty", &k02, many(40, "Pool and spa"), 1945, false, -1},
      {"02 one too long", &k02, {megabyte, "Pool and spa"}, 1945, false, 1},
      {"01 twelve", &k01, many(12, "Pool and spa"), 2520, true, 12},
      // Room at 48 points down to y 2520, but the bottom row of photos would keep less than
      // half its height: the list steps down to end by y 2185 instead.
      {"01 twenty-four", &k01, many(24, "Pool and spa"), 2185, false, 24},
      {"01 sixty", &k01, many(60, "Pool and spa"), 2520, false, -1},
  };
  auto is_arrow = [](const uint8_t* p) { return RGB(p[0], p[1], p[2]) == kArrowColour; };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WritePictures(*c.l);
    std::filesystem::remove(App("flyermill.err.log"));
    TemplateFrame frame(LayoutNamed(c.l->layout), drawing().context());
    frame.DrawFeatures(Sheet(), c.features);
    const RgbImage& image = frame.canvas.image();

    // Bullets drawn: runs of the arrow's colour down the bullet column.
    int bullets = 0;
    bool in_arrow = false;
    for (int y = 0; y < kPageHeight; ++y) {
      const bool arrow = PixelOf(image, c.l->bullet_x + 5, y) == kArrowColour;
      bullets += arrow && !in_arrow;
      in_arrow = arrow;
    }
    EXPECT_LE(frame.featuresBottom, c.list_bottom);
    EXPECT_EQ(InkBox(image, Rect{c.l->bullet_x, c.list_bottom, kPageWidth, kPageHeight}), Rect{});
    EXPECT_EQ(FindPixels(image, Rect{0, c.list_bottom, kPageWidth, kPageHeight}, is_arrow), Rect{});
    const int total = static_cast<int>(c.features.size());
    const int h48 = Measure(c.l->face, 48, false, "Pool and spa").cy;
    const int top = c.l->heading_y + kHeadingHeight + 20;
    if (c.full_size) {
      EXPECT_EQ(frame.featuresBottom, top + c.drawn * h48);
    } else {
      EXPECT_LT(frame.featuresBottom - top, bullets * h48);
    }
    if (c.drawn == total) {
      EXPECT_EQ(bullets, total);
      EXPECT_EQ(ErrorLog(), "");
    } else {
      if (c.drawn >= 0) {
        EXPECT_EQ(bullets, c.drawn);
      }
      EXPECT_LT(bullets, total);
      EXPECT_EQ(LoggedMessages(), "Features left out: " + std::to_string(bullets) + " of " +
                                      std::to_string(total) +
                                      " drawn for listing 98765, no room above the photos at 28 "
                                      "points\n");
    }
  }
}

// A feature in any alphabet, from a data file in either encoding or written as references,
// draws as the same text written in UTF-8 (the font layer's own tests show each glyph comes from
// the face that holds it).
TEST_F(FeaturesTest, TextsOfEveryAlphabetAndEncodingDrawAsWritten) {
  const std::string want =
      "\u0141\u00f3d\u017a \u2014 \u0395\u03bb\u03ad\u03bd\u03b7, Nguy\u1ec5n, \u0416\u0443\u043a "
      "\u20ac";
  auto field = [](const std::string& value) {
    return "<input type=\"hidden\" name=\"feat1\" value=\"" + value + "\">\r\n";
  };
  const struct {
    const char* name;
    std::string file;
  } cases[] = {
      {"UTF-8", field(want)},
      {"UTF-8 with a mark", "\xEF\xBB\xBF" + field(want)},
      {"Windows-1252 and references",
       field("&#321;\xF3"
             "d&#378; \x97 &#917;&#955;&#941;&#957;&#951;, Nguy&#x1EC5;n, "
             "&#1046;&#1091;&#1082; \x80")},
      {"ASCII references",
       field("&#x141;&#xF3;d&#x17A; &#8212; &#x395;&#x3BB;&#x3AD;&#x3BD;&#x3B7;, "
             "Nguy&#7877;n, &#x416;&#x443;&#x43A; &#8364;")},
  };
  for (const LayoutFeatures* l : {&k01, &k02}) {
    WritePictures(*l);
    Canvas expected = PageWithHeading(*l);
    DrawFeature(expected, *l, l->bullet_x + 52, l->heading_y + kHeadingHeight + 20, want);
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(l->heading) + ", " + c.name);
      const BrochureData data = ParseBrochureData(c.file, FeatureRule::kFileOrder);
      ASSERT_EQ(data.features, std::vector<std::string>{want});
      TemplateFrame frame(LayoutNamed(l->layout), drawing().context());
      frame.DrawFeatures(Sheet(), data.features);
      EXPECT_EQ(DiffBox(frame.canvas.image(), expected.image()), Rect{});
    }
  }
}

TEST_F(FeaturesTest, NoFeaturesLeavesTheHeadingAlone) {
  WritePictures(k01);
  TemplateFrame frame(LayoutNamed("01"), drawing().context());
  frame.DrawFeatures(Sheet(), {});
  EXPECT_EQ(DiffBox(frame.canvas.image(), PageWithHeading(k01).image()), Rect{});
  EXPECT_EQ(frame.featuresBottom, 920 + kHeadingHeight);
}

// A missing heading or bullet picture: one line in the error log, the rest of the block skipped,
// featuresBottom left at 0, the font given back.
TEST_F(FeaturesTest, MissingPictureIsLoggedAndTheRestSkipped) {
  const struct {
    const LayoutFeatures* l;
    const char* missing;
    const char* message;
  } cases[] = {
      {&k01, "features.gif", "Image Missing: .\\features.gif"},
      {&k01, "arrow.gif", "Image Missing: .\\arrow.gif"},
      {&k02, "features02.gif", "Image Missing: .\\features02.gif"},
      {&k02, "arrow02.gif", "Image Missing: .\\arrow02.gif"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.missing);
    WritePictures(*c.l);
    std::filesystem::remove(App(c.missing));
    std::filesystem::remove(App("flyermill.err.log"));
    TemplateFrame frame(LayoutNamed(c.l->layout), drawing().context());
    SelectedFont font(frame.canvas);
    frame.DrawFeatures(Sheet(), {"Pool", "Garage"});
    const bool heading_drawn = std::string(c.missing) == c.l->arrow;
    const Canvas expected = heading_drawn ? PageWithHeading(*c.l) : Canvas(kPageWidth, kPageHeight);
    EXPECT_EQ(DiffBox(frame.canvas.image(), expected.image()), Rect{});
    EXPECT_EQ(frame.featuresBottom, 0);
    EXPECT_EQ(LoggedMessages(), std::string(c.message) + "\n");
    EXPECT_EQ(frame.canvas.selected_font(), font.get());
  }
}

// A heading file that is there but is no picture ends the drawing; the font still comes back.
TEST_F(FeaturesTest, BrokenPictureIsARunError) {
  WritePictures(k01);
  std::ofstream(App("arrow.gif"), std::ios::binary) << "not a picture";
  TemplateFrame frame(LayoutNamed("01"), drawing().context());
  SelectedFont font(frame.canvas);
  try {
    frame.DrawFeatures(Sheet(), {"Pool"});
    ADD_FAILURE() << "no RunError";
  } catch (const RunError& e) {
    EXPECT_EQ(e.number(), kErrInvalidPicture);
  }
  EXPECT_EQ(frame.canvas.selected_font(), font.get());
  EXPECT_EQ(frame.featuresBottom, 0);
}

// Layout 02 with a banner: the banner in capitals at (923, 1248) instead of the heading picture,
// and the list below the banner's measured height.
TEST_F(FeaturesTest, BannerReplacesTheHeadingPicture) {
  WritePictures(k02);
  TemplateFrame frame(LayoutNamed("02"), drawing().context());
  SelectedFont font(frame.canvas);
  frame.DrawFeatures(Sheet("Open house Sunday"), {"Pool"});

  Canvas expected(kPageWidth, kPageHeight);
  const std::string banner = "OPEN HOUSE SUNDAY";
  DrawText(expected, "Myriad Pro Cond", 54, true, 923, 1248, banner);
  const int y = 1248 + Measure("Myriad Pro Cond", 54, true, banner).cy + 20;
  const int bottom = DrawFeature(expected, k02, 980, y, "Pool");  // 928 + 52.5 gives 980
  EXPECT_EQ(DiffBox(frame.canvas.image(), expected.image()), Rect{});
  EXPECT_EQ(frame.featuresBottom, bottom);
  EXPECT_EQ(frame.canvas.selected_font(), font.get());
  EXPECT_EQ(ErrorLog(), "");
}

// No banner (the sheet's is empty when the column is Null, there is no listing or the catalog
// cannot be opened): the heading picture.
TEST_F(FeaturesTest, WithoutBannerLayout02DrawsItsHeadingPicture) {
  WritePictures(k02);
  TemplateFrame frame(LayoutNamed("02"), drawing().context());
  frame.DrawFeatures(Sheet(""), {"Pool"});

  Canvas expected = PageWithHeading(k02);
  const int bottom = DrawFeature(expected, k02, 980, 1248 + kHeadingHeight + 20, "Pool");
  EXPECT_EQ(DiffBox(frame.canvas.image(), expected.image()), Rect{});
  EXPECT_EQ(frame.featuresBottom, bottom);
  EXPECT_EQ(ErrorLog(), "");
}

TEST_F(FeaturesTest, LogoIsCopiedAtItsOwnSize) {
  WritePicture(App("logo02.jpg"), PlainPicture(200, 100, kLogoColour));
  TemplateFrame frame(LayoutNamed("02"), drawing().context());
  ASSERT_FALSE(Sheet().shows_agent);
  frame.DrawLogo(Sheet());
  const RgbImage& image = frame.canvas.image();
  EXPECT_EQ(InkBox(image, WholePage(image)), (Rect{1358, 2861, 1558, 2961}));
  EXPECT_EQ(PixelOf(image, 1358, 2861), kLogoColour);
  EXPECT_EQ(PixelOf(image, 1557, 2960), kLogoColour);
  EXPECT_EQ(ErrorLog(), "");

  // Layout 01 has no logo.
  TemplateFrame frame01(LayoutNamed("01"), drawing().context());
  frame01.DrawLogo(Sheet());
  EXPECT_EQ(InkBox(frame01.canvas.image(), WholePage(image)), Rect{});
}

TEST_F(FeaturesTest, MissingLogoIsLogged) {
  TemplateFrame frame(LayoutNamed("02"), drawing().context());
  frame.DrawLogo(Sheet());
  EXPECT_EQ(LoggedMessages(), "Image Missing: .\\logo02.jpg\n");
  EXPECT_EQ(InkBox(frame.canvas.image(), WholePage(frame.canvas.image())), Rect{});
}

// The agent variant puts its own block where the logo would be: no logo, and no log line even
// when the logo file is missing. The seller variant has its sentence higher up and keeps the
// logo.
TEST_F(FeaturesTest, NoLogoForTheAgentVariant) {
  for (bool agent : {true, false}) {
    SCOPED_TRACE(agent ? "agent" : "seller");
    std::filesystem::remove(App("logo02.jpg"));
    std::filesystem::remove(App("flyermill.err.log"));
    TemplateFrame frame(LayoutNamed("02"), drawing().context());
    frame.DrawLogo(Sheet("", agent));
    EXPECT_EQ(LoggedMessages(), agent ? "" : "Image Missing: .\\logo02.jpg\n");
    WritePicture(App("logo02.jpg"), PlainPicture(200, 100, kLogoColour));
    frame.DrawLogo(Sheet("", agent));
    const Rect logo = agent ? Rect{} : Rect{1358, 2861, 1558, 2961};
    EXPECT_EQ(InkBox(frame.canvas.image(), WholePage(frame.canvas.image())), logo);
  }
}

}  // namespace
}  // namespace pictures_test
}  // namespace fm

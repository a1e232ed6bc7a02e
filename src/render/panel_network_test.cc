// Layout 01's network block (headline, address line between two orange bullets) and its web
// address line.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "config/settings.h"
#include "render/panel_text_test_util.h"
#include "listing/listing_sheet.h"
#include "render/template_frame.h"

namespace fm {
namespace {

using namespace testing_panels;

constexpr int kCentre = kPageWidth / 2;
constexpr Colour kOrange = RGB(255, 102, 0);
constexpr Colour kGreen = RGB(40, 144, 58);
const FontSpec kAddressFont{"Times New Roman", 48, true, true};
const FontSpec kBulletFont{"Times New Roman", 72, false, false};
const char kBullet[] = "\u2022";

// The largest size from `start` down in steps of 2, to 60 % of `start`, at which `text` is at
// most `limit` wide.
FontSpec Fitted(const std::string& text, int start, const std::string& face, bool bold, int limit) {
  FontSpec f{face, start, bold, false};
  while (f.points - 2 >= LineFloorPoints(start) && Measure(f, text).cx > limit) f.points -= 2;
  return f;
}

// `text` as a line `limit` wide shows it in `f`: whole when it fits, else its longest start that
// fits with "..." after it.
std::string Shortened(const std::string& text, const FontSpec& f, int limit) {
  if (Measure(f, text).cx <= limit) return text;
  for (size_t n = text.size(); n > 0; --n) {
    const std::string start = text.substr(0, n - 1) + "...";
    if (Measure(f, start).cx <= limit) return start;
  }
  return "";
}

// The block as it should stand: the middle part (the rest, else the head, else the phone)
// centred, the head ending 70 left of it and the phone starting 70 right of it, a bullet 20 from
// the middle on each side that has a part, the company centred above. Missing parts draw nothing.
std::vector<TextLine> Block(const std::string& head, const std::string& rest,
                            const std::string& phone, const std::string& company) {
  std::string before = head, middle = rest, after = phone;
  if (middle.empty() && !head.empty()) middle = head, before = "";
  if (middle.empty()) middle = phone, after = "";
  int half = Measure(kAddressFont, middle).cx / 2;
  int b = Measure(kBulletFont, kBullet).cx;
  std::vector<TextLine> lines;
  if (!middle.empty()) lines.push_back({middle, kAddressFont, kCentre - half, 3110, kBlack});
  if (!after.empty()) {
    lines.push_back({after, kAddressFont, kCentre + half + 70, 3110, kBlack});
    lines.push_back({kBullet, kBulletFont, kCentre + half + 20, 3095, kOrange});
  }
  if (!before.empty()) {
    int before_width = Measure(kAddressFont, before).cx;
    lines.push_back({before, kAddressFont, kCentre - half - 70 - before_width, 3110, kBlack});
    lines.push_back({kBullet, kBulletFont, kCentre - half - 20 - b, 3095, kOrange});
  }
  if (!company.empty()) {
    FontSpec headline = Fitted(company, 72, "Arial", true, kPageWidth - 2 * 52);
    const std::string drawn = Shortened(company, headline, kPageWidth - 2 * 52);
    lines.push_back({drawn, headline, kCentre - Measure(headline, drawn).cx / 2, 2880, kBlack});
  }
  return lines;
}

// The box of the pixels of exactly `colour` in [x0, x1) x [y0, y1).
Box ColourBox(const RgbImage& image, Colour colour, int x0, int y0, int x1, int y1) {
  Box box{x1, y1, x0, y0};
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) {
      if (!SameColour(image.at(x, y), colour)) continue;
      box.left = std::min(box.left, x), box.right = std::max(box.right, x + 1);
      box.top = std::min(box.top, y), box.bottom = std::max(box.bottom, y + 1);
    }
  }
  return box.empty() ? Box{} : box;
}

// The box of the dark (text) pixels in [x0, x1) of the address line's band.
Box DarkBox(const RgbImage& image, int x0, int x1) {
  int y0 = 3095, y1 = 3110 + Measure(kAddressFont, "Xg").cy;
  Box box{x1, y1, x0, y0};
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) {
      const uint8_t* p = image.at(x, y);
      if (p[0] >= 128 || p[1] >= 128 || p[2] >= 128) continue;
      box.left = std::min(box.left, x), box.right = std::max(box.right, x + 1);
      box.top = std::min(box.top, y), box.bottom = std::max(box.bottom, y + 1);
    }
  }
  return box.empty() ? Box{} : box;
}

class NetworkTest : public PanelTest {
 protected:
  void SetUp() override {
    PanelTest::SetUp();
    frame_ = Frame("01");
  }

  // Runs a panel on a fresh white page with a font of the caller selected, and checks that the
  // font is selected again and black is the text colour afterwards.
  template <typename Draw>
  const RgbImage& Run(Draw draw, Colour start = kBlack) {
    frame_->canvas = Canvas(kPageWidth, kPageHeight);
    frame_->canvas.SetTextColor(start);
    std::unique_ptr<Font> mine = CreatePointFont(frame_->canvas, 10, "Arial", false, false);
    frame_->canvas.SelectObject(mine.get());
    draw(*frame_);
    EXPECT_EQ(frame_->canvas.selected_font(), mine.get());
    EXPECT_EQ(frame_->canvas.GetTextColor(), kBlack);
    frame_->canvas.SelectObject(nullptr);
    return frame_->canvas.image();
  }
  const RgbImage& Network(const NetworkBlock& block) {
    ListingSheet sheet;
    sheet.key = 98765;
    sheet.network = block;
    return Run([&](TemplateFrame& f) { f.DrawNetworkInfo(sheet); });
  }
  const RgbImage& Web(const std::string& address, Colour start = kBlack) {
    ListingSheet sheet;
    sheet.key = 98765;
    sheet.web_address = address;
    return Run([&](TemplateFrame& f) { f.DrawWebAddress(sheet); }, start);
  }

  std::unique_ptr<TemplateFrame> frame_;
};

const NetworkBlock kKova{"217-555-0002", "100 Commerce Dr", "Springfield, IL 62701",
                        "KOVA Realty Network"};
const std::vector<TextLine> kKovaBlock =
    Block("100 Commerce Dr", "Springfield, IL 62701", "217-555-0002", "KOVA Realty Network");

TEST_F(NetworkTest, TwoLineAddressStandsBetweenTheBullets) {
  // phone2 is shown, not phone1.
  const RgbImage& page = Network(kKova);
  ExpectLinesDrawn(page, kKovaBlock);

  // The head ends left of the left bullet, the phone starts right of the right one, and the
  // centred part lies between them.
  Box left_bullet = ColourBox(page, kOrange, 0, 3095, kCentre, 3300);
  Box right_bullet = ColourBox(page, kOrange, kCentre, 3095, kPageWidth, 3300);
  ASSERT_FALSE(left_bullet.empty());
  ASSERT_FALSE(right_bullet.empty());
  Box head = DarkBox(page, 0, left_bullet.left);
  Box rest = DarkBox(page, left_bullet.right, right_bullet.left);
  Box phone = DarkBox(page, right_bullet.right, kPageWidth);
  ASSERT_FALSE(head.empty());
  ASSERT_FALSE(rest.empty());
  ASSERT_FALSE(phone.empty());
  EXPECT_NEAR((rest.left + rest.right) / 2.0, kCentre, 6) << rest;
  EXPECT_EQ(DarkBox(page, 0, kPageWidth),
            (Box{head.left, std::min({head.top, rest.top, phone.top}), phone.right,
                 std::max({head.bottom, rest.bottom, phone.bottom})}));
  // The measured widths: the rest's ink spans about its measured width.
  EXPECT_NEAR(rest.right - rest.left, Measure(kAddressFont, "Springfield, IL 62701").cx, 12);
  // The headline is centred above.
  Box company = InkBox(page, 0, 2880, kPageWidth, 3095);
  EXPECT_NEAR((company.left + company.right) / 2.0, kCentre, 6) << company;
}

TEST_F(NetworkTest, OneLineAddressAndPhone1) {
  // NorthShore: one-line address, phone1 only, so there is no head and no bullet left of the
  // centred part.
  const RgbImage& page =
      Network({"847-555-0009", "", "900 Sheridan Rd, Evanston, IL 60201", "North Shore Homes"});
  ExpectLinesDrawn(
      page, Block("", "900 Sheridan Rd, Evanston, IL 60201", "847-555-0009", "North Shore Homes"));
  EXPECT_TRUE(ColourBox(page, kOrange, 0, 3095, kCentre, 3300).empty());
  EXPECT_FALSE(ColourBox(page, kOrange, kCentre, 3095, kPageWidth, 3300).empty());
}

TEST_F(NetworkTest, NoNetworkRowDrawsNothing) {
  const RgbImage& page = Network({"", "", "", ""});
  ExpectLinesDrawn(page, {});
  EXPECT_TRUE(InkBox(page).empty()) << "no bullet without a part beside it";
}

// Blocks that miss parts, and a three-line address whose last two lines stay together.
TEST_F(NetworkTest, MissingPartsDrawNothing) {
  struct Case {
    NetworkBlock block;
    std::vector<TextLine> lines;
  } cases[] = {
      {{"217-555-0002", "", "", "KOVA Realty Network"},
       Block("", "", "217-555-0002", "KOVA Realty Network")},
      {{"", "100 Commerce Dr", "Springfield, IL 62701", "KOVA Realty Network"},
       Block("100 Commerce Dr", "Springfield, IL 62701", "", "KOVA Realty Network")},
      {{"217-555-0001", "100 Commerce Dr", "Springfield, IL 62701", "KOVA Realty Network"},
       Block("100 Commerce Dr", "Springfield, IL 62701", "217-555-0001", "KOVA Realty Network")},
      // The head alone is centred, with the phone and one bullet beside it.
      {{"217-555-0002", "100 Commerce Dr", "", "KOVA Realty Network"},
       Block("100 Commerce Dr", "", "217-555-0002", "KOVA Realty Network")},
      // An empty company draws no headline; with no part at all, not even a bullet is drawn.
      {{"", "", "", ""}, Block("", "", "", "")},
      {{"217-555-0002", "Suite 5", "100 Commerce Dr\r\nSpringfield", "KOVA Realty Network"},
       Block("Suite 5", "100 Commerce Dr\r\nSpringfield", "217-555-0002", "KOVA Realty Network")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.block.head + "|" + c.block.rest + "|" + c.block.phone + "|" + c.block.company);
    ExpectLinesDrawn(Network(c.block), c.lines);
  }
}

// A company too wide for the page's room steps down to its floor (44 of 72 points) and no
// further; what still does not fit is cut with "..." and logged.
TEST_F(NetworkTest, WideCompanyShrinksThenIsShortened) {
  for (int width : {30, 70}) {
    SCOPED_TRACE(width);
    const std::string company(width, 'W');
    NetworkBlock block = kKova;
    block.company = company;
    std::vector<TextLine> lines =
        Block("100 Commerce Dr", "Springfield, IL 62701", "217-555-0002", company);
    const TextLine& headline = lines.back();
    ASSERT_LT(headline.font.points, 72);
    const bool cut = width == 70;
    EXPECT_EQ(headline.font.points == 44, cut);
    EXPECT_EQ(headline.text != company, cut);
    const RgbImage& page = Network(block);
    ExpectLinesDrawn(page, lines);
    Box ink = InkBox(page, 0, 2880, kPageWidth, 3095);
    EXPECT_GE(ink.left, 52 - 2);
    EXPECT_LE(ink.right, kPageWidth - 52 + 2);
    EXPECT_EQ(ErrorLog().find("Text shortened: listing 98765, company") != std::string::npos, cut)
        << ErrorLog();
  }
}

// The web line: centred in the column x 52 to 908 at y 585, green.
TextLine WebLine(const std::string& text) {
  FontSpec f = Fitted(text, 48, "Arial", false, 856);
  const std::string drawn = Shortened(text, f, 856);
  return {drawn, f, (856 - Measure(f, drawn).cx) / 2 + 52, 585, kGreen};
}

TEST_F(NetworkTest, WebAddressNamesTheNetworkOrTheSite) {
  for (const char* text : {"northshore.example.com", "www.example.com", "northshore.Example.COM"}) {
    SCOPED_TRACE(text);
    const RgbImage& page = Web(text, kOrange);
    ExpectLinesDrawn(page, {WebLine(text)});
    Box ink = InkBox(page);
    EXPECT_NEAR((ink.left + ink.right) / 2.0, 30 + 450, 6) << ink;
  }
}

TEST_F(NetworkTest, WideWebAddressShrinks) {
  const std::string address = std::string(40, 'm') + ".Example.COM";
  TextLine line = WebLine(address);
  ASSERT_EQ(line.font.points, 30);  // the floor of 48
  EXPECT_EQ(line.text.substr(line.text.size() - 3), "...");
  const RgbImage& page = Web(address);
  ExpectLinesDrawn(page, {line});
  Box ink = InkBox(page);
  EXPECT_GE(ink.left, 50);
  EXPECT_LE(ink.right, 910);
}

}  // namespace
}  // namespace fm

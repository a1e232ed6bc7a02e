// The street address: layout 01 centred at y 2580 in the canvas colour, layout 02 the whole
// address in white at (57, 23).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "render/panel_text_test_util.h"
#include "render/sheet_test_util.h"
#include "render/template_frame.h"

namespace fm {
namespace {

using namespace testing_panels;

constexpr int32_t kListing = 98765;
// Layout 02 writes white, so its page is dark.
constexpr Colour kDarkPage = RGB(20, 40, 90);
const FontSpec kFont01{"Times New Roman", 42, true, false};
const FontSpec kFont02{"Myriad Pro", 48, true, false};

class AddressTest : public PanelTest {
 protected:
  // Draws the address of `xlid` on a fresh page of `background` with `start` as the text colour
  // and checks that the page holds exactly `lines`; the caller's font is selected afterwards.
  void Check(TemplateFrame& frame, int32_t xlid, const std::vector<TextLine>& lines,
             Colour background, Colour start = kBlack) {
    frame.canvas = Canvas(ExpectedPage({}, background));
    frame.canvas.SetTextColor(start);
    std::unique_ptr<Font> mine = CreatePointFont(frame.canvas, 10, "Arial", false, false);
    frame.canvas.SelectObject(mine.get());
    // The address alone: some cases give the catalog no other column.
    const SheetPart part = frame.table().address.form == AddressForm::kFull
                               ? SheetPart::kFullAddress
                               : SheetPart::kStreetAddress;
    frame.DrawAddress(SheetFor(frame, xlid, {part}));
    EXPECT_EQ(frame.canvas.selected_font(), mine.get());
    frame.canvas.SelectObject(nullptr);
    ExpectLinesDrawn(frame.canvas.image(), lines, background);
  }
};

TextLine Centred01(const std::string& text, Colour colour = kBlack) {
  return {text, kFont01, kPageWidth / 2 - Measure(kFont01, text).cx / 2, 2580, colour};
}
TextLine At02(const std::string& text) { return {text, kFont02, 57, 23, kWhite}; }

TEST_F(AddressTest, Layout01CentresStreetAndUnit) {
  auto frame = Frame("01");
  struct Case {
    const char* update;
    const char* text;
  } cases[] = {
      {"street_namenumber = '12 Oak St', unit_number = '4B'", "12 Oak St 4B"},
      {"street_namenumber = '12 Oak St', unit_number = NULL", "12 Oak St"},
      // A listing without a street still shows its unit, with no blank before it.
      {"street_namenumber = NULL, unit_number = '4B'", "4B"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.update);
    catalog().Sql("UPDATE property SET " + std::string(c.update) + " WHERE XLid = 98765;");
    Check(*frame, kListing, {Centred01(c.text)}, kWhite);
    EXPECT_EQ(frame->canvas.GetTextColor(), kBlack);
    // Centred on the page by the measured width: the ink's middle is within a few pixels of the
    // page's middle.
    Box ink = InkBox(frame->canvas.image());
    EXPECT_NEAR((ink.left + ink.right) / 2.0, kPageWidth / 2.0, 6) << ink;
    EXPECT_GE(ink.top, 2580);
    EXPECT_LT(ink.bottom, 2580 + Measure(kFont01, c.text).cy + 1);
  }
}

// The line comes in the layout's colour whatever colour the canvas holds.
TEST_F(AddressTest, Layout01DrawsInBlackWhateverTheCanvasHolds) {
  constexpr Colour kRed = RGB(200, 0, 0);
  auto frame = Frame("01");
  Check(*frame, 24680, {Centred01("55 Lake Shore Dr 4B")}, kWhite, kRed);
  EXPECT_EQ(frame->canvas.GetTextColor(), kBlack);
}

TEST_F(AddressTest, Layout02WritesTheWholeAddressInWhite) {
  auto frame = Frame("02", kDarkPage);
  struct Case {
    const char* update;
    const char* text;
  } cases[] = {
      {"street_namenumber = '12 Oak St', unit_number = NULL, city = 'Salem', state = 'MA', "
       "zip_code = '1970'",
       "12 Oak St, Salem, MA 01970"},
      {"zip_code = NULL", "123 Main St, Springfield, IL"},
      {"zip_code = '12345-6789'", "123 Main St, Springfield, IL -6789"},
      {"zip_code = '123456789'", "123 Main St, Springfield, IL 56789"},
      {"street_namenumber = '12 Oak St', city = NULL, state = NULL, zip_code = NULL", "12 Oak St"},
      {"unit_number = '4B'", "123 Main St 4B, Springfield, IL 62704"},
      // A listing without a street still shows the rest of its address.
      {"street_namenumber = NULL", "Springfield, IL 62704"},
  };
  const SavedRows saved(catalog(), "property", "XLid = 98765");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.update);
    // Each case starts from the saved row.
    saved.Update(c.update);
    Check(*frame, kListing, {At02(c.text)}, kDarkPage);
    EXPECT_EQ(frame->canvas.GetTextColor(), kWhite);
    Box ink = InkBox(frame->canvas.image(), kDarkPage);
    EXPECT_GE(ink.left, 50) << ink;
    EXPECT_LT(ink.left, 57 + 10) << ink;
    EXPECT_GE(ink.top, 23) << ink;
  }
  // Sample listings: a unit; and one whose street, place and ZIP are all Null draws nothing.
  Check(*frame, 24680, {At02("55 Lake Shore Dr 4B, Evanston, IL 60201")}, kDarkPage);
  Check(*frame, 13579, {}, kDarkPage);
}

TEST_F(AddressTest, Layout02ZipStoredAsNumber) {
  catalog().Sql(
      "DROP TABLE property;"
      "CREATE TABLE property (XLid INT, street_namenumber VARCHAR(80), unit_number VARCHAR(10),"
      " city VARCHAR(50), state VARCHAR(2), zip_code INT);"
      "INSERT INTO property VALUES (1, '12 Oak St', NULL, 'Salem', 'MA', 1970);");
  auto frame = Frame("02", kDarkPage);
  Check(*frame, 1, {At02("12 Oak St, Salem, MA 01970")}, kDarkPage);
}

TEST_F(AddressTest, NoRowDrawsNothing) {
  constexpr Colour kSentinel = RGB(1, 2, 3);
  auto one = Frame("01");
  auto two = Frame("02", kDarkPage);
  for (int32_t xlid : {-1, 55555}) {
    Check(*one, xlid, {}, kWhite, kSentinel);
    EXPECT_EQ(one->canvas.GetTextColor(), kSentinel);
    // Nothing drawn, nothing set.
    Check(*two, xlid, {}, kDarkPage, kSentinel);
    EXPECT_EQ(two->canvas.GetTextColor(), kSentinel);
  }
  // Layout 01 with neither street nor unit has nothing to draw.
  Check(*one, 13579, {}, kWhite);
}

}  // namespace
}  // namespace fm

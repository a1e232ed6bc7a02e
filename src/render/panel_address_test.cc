// The street address: layout 01 centred at y 2580 in the canvas colour, layout 02 the whole
// address in white at (57, 23).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "render/panel_text_test_util.h"
#include "listing/listing_sheet.h"
#include "render/template_frame.h"

namespace fm {
namespace {

using namespace testing_panels;

// Layout 02 writes white, so its page is dark.
constexpr Colour kDarkPage = RGB(20, 40, 90);
const FontSpec kFont01{"Times New Roman", 42, true, false};
const FontSpec kFont02{"Myriad Pro", 48, true, false};

class AddressTest : public PanelTest {
 protected:
  // Draws `address` (the street address on layout 01, the full address on layout 02) on a fresh
  // page of `background` with `start` as the text colour and checks that the page holds exactly
  // `lines`; the caller's font is selected afterwards.
  void Check(TemplateFrame& frame, const std::string& address, const std::vector<TextLine>& lines,
             Colour background, Colour start = kBlack) {
    frame.canvas = Canvas(ExpectedPage({}, background));
    frame.canvas.SetTextColor(start);
    std::unique_ptr<Font> mine = CreatePointFont(frame.canvas, 10, "Arial", false, false);
    frame.canvas.SelectObject(mine.get());
    ListingSheet sheet;
    sheet.key = 98765;
    // The other form holds text the panel must not print.
    sheet.street_address = sheet.full_address = "wrong form";
    (frame.table().address.form == AddressForm::kFull ? sheet.full_address
                                                      : sheet.street_address) = address;
    frame.DrawAddress(sheet);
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
  // Street and unit, street alone, and a unit without a street (no blank before it).
  for (const char* text : {"12 Oak St 4B", "12 Oak St", "4B"}) {
    SCOPED_TRACE(text);
    Check(*frame, text, {Centred01(text)}, kWhite);
    EXPECT_EQ(frame->canvas.GetTextColor(), kBlack);
    // Centred on the page by the measured width: the ink's middle is within a few pixels of the
    // page's middle.
    Box ink = InkBox(frame->canvas.image());
    EXPECT_NEAR((ink.left + ink.right) / 2.0, kPageWidth / 2.0, 6) << ink;
    EXPECT_GE(ink.top, 2580);
    EXPECT_LT(ink.bottom, 2580 + Measure(kFont01, text).cy + 1);
  }
}

// The line comes in the layout's colour whatever colour the canvas holds.
TEST_F(AddressTest, Layout01DrawsInBlackWhateverTheCanvasHolds) {
  constexpr Colour kRed = RGB(200, 0, 0);
  auto frame = Frame("01");
  Check(*frame, "55 Lake Shore Dr 4B", {Centred01("55 Lake Shore Dr 4B")}, kWhite, kRed);
  EXPECT_EQ(frame->canvas.GetTextColor(), kBlack);
}

TEST_F(AddressTest, Layout02WritesTheWholeAddressInWhite) {
  auto frame = Frame("02", kDarkPage);
  for (const char* text :
       {"12 Oak St, Salem, MA 01970", "123 Main St, Springfield, IL",
        "123 Main St, Springfield, IL -6789", "123 Main St, Springfield, IL 56789", "12 Oak St",
        "123 Main St 4B, Springfield, IL 62704", "Springfield, IL 62704",
        "55 Lake Shore Dr 4B, Evanston, IL 60201"}) {
    SCOPED_TRACE(text);
    Check(*frame, text, {At02(text)}, kDarkPage);
    EXPECT_EQ(frame->canvas.GetTextColor(), kWhite);
    Box ink = InkBox(frame->canvas.image(), kDarkPage);
    EXPECT_GE(ink.left, 50) << ink;
    EXPECT_LT(ink.left, 57 + 10) << ink;
    EXPECT_GE(ink.top, 23) << ink;
  }
}

// No address (no row, or every part of it Null) draws nothing and sets nothing.
TEST_F(AddressTest, NoAddressDrawsNothing) {
  constexpr Colour kSentinel = RGB(1, 2, 3);
  auto one = Frame("01");
  auto two = Frame("02", kDarkPage);
  Check(*one, "", {}, kWhite, kSentinel);
  EXPECT_EQ(one->canvas.GetTextColor(), kSentinel);
  Check(*two, "", {}, kDarkPage, kSentinel);
  EXPECT_EQ(two->canvas.GetTextColor(), kSentinel);
}

}  // namespace
}  // namespace fm

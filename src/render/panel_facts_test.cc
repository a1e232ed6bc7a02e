// The listing facts column: lines at x 1800 from y 200, each stepping by the measured height of
// the line above, skipped lines taking no room, in each layout's faces and colours.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/run_error.h"
#include "config/settings.h"
#include "db/provider.h"
#include "listing/listing_sheet.h"
#include "render/layout_test_util.h"
#include "render/panel_text_test_util.h"
#include "render/template_frame.h"

namespace fm {
namespace {

using namespace testing_panels;

constexpr int32_t kListing = 98765;
constexpr Colour kPriceBlue = RGB(7, 77, 129);
constexpr Colour kGrey = RGB(77, 77, 77);

// The texts a facts column should show; an empty text (or no price) is a line not drawn.
struct Facts {
  std::optional<std::string> price = "$1,234,567";
  std::string place = "Springfield, IL";  // layout 01
  std::string sale = "For Sale";          // layout 02, under the price
  std::string rooms = "3Bed \u2022 2Bath";
  std::string garage = "2 Car Garage";
  std::string area = "2,400 sq. ft.";
  std::string number = "MLS#A123";
};

// Where each line goes, worked out from the measured heights of the lines above it.
std::vector<TextLine> FactsLines(std::string_view layout, const Facts& f) {
  std::vector<TextLine> lines;
  const bool one = layout == "01";
  const std::string face = one ? "Times New Roman" : "Myriad Pro";
  const FontSpec regular{face, 48, false, false};
  const FontSpec bold{face, 48, true, false};
  const FontSpec italic{face, 48, false, true};
  int y = 200;
  auto add = [&](const std::string& text, const FontSpec& font, Colour colour) {
    lines.push_back({text, font, 1800, y, colour});
    y += Measure(font, text).cy;
  };
  if (f.price) {
    add(*f.price, bold, one ? kBlack : kPriceBlue);
    if (!one) {
      add(f.sale, regular, kBlack);
      y += 80;
    }
  }
  if (one && !f.place.empty()) add(f.place, italic, kBlack);
  const FontSpec& lower = one ? regular : italic;
  const Colour lower_colour = one ? kBlack : kGrey;
  for (const std::string* text : {&f.rooms, &f.garage, &f.area}) {
    if (!text->empty()) add(*text, lower, lower_colour);
  }
  if (!f.number.empty()) add(f.number, lower, lower_colour);
  return lines;
}

// The sheet's facts that should draw as `f` on `layout`: layout 01 does not ask for the rent
// flag, and its sheet has none.
ListingFacts SheetFacts(std::string_view layout, const Facts& f) {
  ListingFacts facts{true, f.price, std::nullopt, f.place, f.rooms, f.garage, f.area, f.number};
  if (layout == "02" && f.price) facts.for_rent = f.sale == "For Rent";
  return facts;
}

class FactsTest : public PanelTest {
 protected:
  // Draws `facts` on a fresh page and checks every line; the font selected before is selected
  // again afterwards.
  void Check(TemplateFrame& frame, const ListingFacts& facts, const std::vector<TextLine>& lines,
             Colour start = kBlack) {
    frame.canvas = Canvas(kPageWidth, kPageHeight);
    frame.canvas.SetTextColor(start);
    std::unique_ptr<Font> mine = CreatePointFont(frame.canvas, 10, "Arial", false, false);
    frame.canvas.SelectObject(mine.get());
    ListingSheet sheet;
    sheet.key = kListing;
    sheet.facts = facts;
    frame.DrawListingFacts(sheet);
    EXPECT_EQ(frame.canvas.selected_font(), mine.get());
    frame.canvas.SelectObject(nullptr);
    ExpectLinesDrawn(frame.canvas.image(), lines);
  }
};

TEST_F(FactsTest, OrdinaryListingInBothLayouts) {
  for (std::string_view layout : {"01", "02"}) {
    SCOPED_TRACE(layout == "01" ? "layout 01" : "layout 02");
    auto frame = Frame(layout);
    Check(*frame, SheetFacts(layout, Facts{}), FactsLines(layout, Facts{}));
    // The colour of the last line drawn stays set; no other panel goes by it.
    EXPECT_EQ(frame->canvas.GetTextColor(), layout == "01" ? kBlack : kGrey);
  }
}

// Every line comes in the colour its layout's table names, whatever colour the canvas holds.
TEST_F(FactsTest, ColoursAreTheLayoutsOwnWhateverTheCanvasHolds) {
  constexpr Colour kRed = RGB(200, 0, 0);
  for (std::string_view layout : {"01", "02"}) {
    SCOPED_TRACE(layout);
    auto frame = Frame(layout);
    Check(*frame, SheetFacts(layout, Facts{}), FactsLines(layout, Facts{}), kRed);
  }
}

// The words and colours are the table's: a table changed as a layout file would change it draws
// its own.
TEST_F(FactsTest, WordsAndColoursComeFromTheLayoutTable) {
  constexpr Colour kRed = RGB(200, 0, 0);
  constexpr Colour kBlue = RGB(0, 0, 200);
  LayoutTable table = LayoutNamed("02");
  table.facts.for_sale = "Zu verkaufen";
  table.facts.price_colour = kRed;
  table.facts.sale_or_rent_colour = kBlue;
  table.facts.lower_colour = kBlue;
  Frame("02");  // writes the background the frame below loads
  TemplateFrame frame(table, drawing().context());
  Facts facts;
  facts.sale = "Zu verkaufen";
  std::vector<TextLine> lines = FactsLines("02", facts);
  for (TextLine& line : lines) line.colour = &line == &lines.front() ? kRed : kBlue;
  Check(frame, SheetFacts("02", Facts{}), lines);
}

// Each case changes some lines of the ordinary listing: a changed line takes its own height, and
// an empty one takes no room.
const std::vector<void (*)(Facts&)> kLineCases = {
    [](Facts& f) { f.price = "$0"; },
    [](Facts& f) { f.price = "$250,002"; },
    [](Facts& f) { f.place = ""; },
    [](Facts& f) { f.place = "IL"; },
    [](Facts& f) { f.sale = "For Rent"; },
    [](Facts& f) { f.rooms = "2Bath"; },
    [](Facts& f) { f.rooms = "4Bedroom"; },
    [](Facts& f) { f.rooms = ""; },
    [](Facts& f) { f.rooms = "3Bed \u2022 2.5Bath"; },
    [](Facts& f) { f.garage = "1 Car Carport"; },
    [](Facts& f) { f.garage = ""; },
    [](Facts& f) { f.area = "1,234,567 sq. ft."; },
    [](Facts& f) { f.area = "43,560 sq. ft. lot"; },
    [](Facts& f) { f.area = ""; },
    [](Facts& f) { f.rooms = f.garage = f.area = ""; },
    // The sample listings: for rent with a carport and a lot only; mostly empty.
    [](Facts& f) {
      f = {"$2,500",        "Evanston, IL",       "For Rent", "2Bed \u2022 1Bath",
           "1 Car Carport", "43,560 sq. ft. lot", "MLS#B777"};
    },
    [](Facts& f) { f = {std::nullopt, "", "", "1Bath", "", "1,200 sq. ft.", "MLS#C555"}; },
    // As a catalog that reports every column as text gives them.
    [](Facts& f) {
      f = {"$250,000",     "Salem, MA",         "For Rent", "3Bed \u2022 2.5Bath",
           "1 Car Garage", "9,000 sq. ft. lot", ""};
    },
    [](Facts& f) { f = {"$250,002", "", "For Rent", "", "", "", "MLS#Z9"}; },
    [](Facts& f) { f = {"$7", "", "For Sale", "", "", "", "MLS#Z8"}; },
};

TEST_F(FactsTest, LinesFollowTheSheetInBothLayouts) {
  auto one = Frame("01");
  auto two = Frame("02");
  for (size_t i = 0; i < kLineCases.size(); ++i) {
    SCOPED_TRACE(i);
    Facts facts;
    kLineCases[i](facts);
    Check(*one, SheetFacts("01", facts), FactsLines("01", facts));
    Check(*two, SheetFacts("02", facts), FactsLines("02", facts));
  }
}

// The panels print the sheet they are given and never ask the catalog: a sheet made by hand
// draws on a site whose catalog cannot be reached, and no statement runs.
TEST_F(FactsTest, HandMadeSheetsDrawWithoutTheCatalog) {
  settings().DatabasePath = settings().AppPath + "nowhere/";
  struct Case {
    const char* what;
    ListingFacts facts;
    Facts want;
  } cases[] = {
      {"every line",
       {true, "$1,234,567", false, "Springfield, IL", "3Bed \u2022 2Bath", "2 Car Garage",
        "2,400 sq. ft.", "MLS#A123"},
       Facts{}},
      {"for rent, no garage",
       {true, "$2,500", true, "Evanston, IL", "2Bed \u2022 1Bath", "", "43,560 sq. ft. lot",
        "MLS#B777"},
       {"$2,500", "Evanston, IL", "For Rent", "2Bed \u2022 1Bath", "", "43,560 sq. ft. lot",
        "MLS#B777"}},
      {"no price",
       {true, std::nullopt, std::nullopt, "", "1Bath", "", "", "MLS#C555"},
       {std::nullopt, "", "", "1Bath", "", "", "MLS#C555"}},
      {"no row", {}, {std::nullopt, "", "", "", "", "", ""}},
  };
  for (std::string_view layout : {"01", "02"}) {
    auto frame = Frame(layout);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      ListingSheet sheet;
      sheet.key = kListing;
      sheet.facts = c.facts;
      // Layout 01 does not ask for the rent flag, and its sheet has none.
      if (layout == "01") sheet.facts.for_rent.reset();
      frame->canvas = Canvas(kPageWidth, kPageHeight);
      const CatalogCounts before = CatalogCountsSoFar();
      frame->DrawListingFacts(sheet);
      EXPECT_EQ(CatalogCountsSoFar() - before, CatalogCounts{});
      ExpectLinesDrawn(frame->canvas.image(),
                       c.facts.found ? FactsLines(layout, c.want) : std::vector<TextLine>{});
    }
  }
}

TEST_F(FactsTest, NoPriceStartsTheColumnAtTheTop) {
  Facts facts;
  facts.price.reset();
  // Layout 01: the place line moves up to y 200. Layout 02: neither price nor "For Sale"; the
  // rooms line starts at y 200 in grey italic.
  auto one = Frame("01");
  Check(*one, SheetFacts("01", facts), FactsLines("01", facts));
  auto two = Frame("02");
  Check(*two, SheetFacts("02", facts), FactsLines("02", facts));
  EXPECT_EQ(two->canvas.GetTextColor(), kGrey);
  const std::vector<TextLine> lines = FactsLines("02", facts);
  EXPECT_EQ(lines.front().text, facts.rooms);
  EXPECT_EQ(lines.front().y, 200);
}

TEST_F(FactsTest, NoRowDrawsNothingAndKeepsTheColour) {
  constexpr Colour kSentinel = RGB(1, 2, 3);
  for (std::string_view layout : {"01", "02"}) {
    auto frame = Frame(layout);
    Check(*frame, ListingFacts{}, {}, kSentinel);
    EXPECT_EQ(frame->canvas.GetTextColor(), kSentinel);
  }
}

// A sheet whose facts could not be read ends the drawing at this panel with the lookup's failure.
TEST_F(FactsTest, FactsThatCouldNotBeReadEndTheDrawing) {
  for (std::string_view layout : {"01", "02"}) {
    auto frame = Frame(layout);
    for (int32_t number : {kErrTypeMismatch, kErrOverflow}) {
      ListingSheet sheet;
      sheet.key = kListing;
      sheet.failure = std::make_exception_ptr(RunError(number, "lookup failed"));
      std::unique_ptr<Font> mine = CreatePointFont(frame->canvas, 10, "Arial", false, false);
      frame->canvas.SelectObject(mine.get());
      try {
        frame->DrawListingFacts(sheet);
        ADD_FAILURE() << "no failure for " << number;
      } catch (const RunError& e) {
        EXPECT_EQ(e.number(), number);
      }
      // The panel's fonts are gone and the caller's is back.
      EXPECT_EQ(frame->canvas.selected_font(), mine.get());
      frame->canvas.SelectObject(nullptr);
    }
  }
}

}  // namespace
}  // namespace fm

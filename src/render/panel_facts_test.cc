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
#include "render/layout_test_util.h"
#include "render/panel_text_test_util.h"
#include "render/sheet_test_util.h"
#include "render/template_frame.h"

namespace fm {
namespace {

using namespace testing_panels;

constexpr int32_t kListing = 98765;  // every fact filled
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

class FactsTest : public PanelTest {
 protected:
  // Draws the facts of `xlid` on a fresh page and checks every line; the font selected before is
  // selected again afterwards.
  void Check(TemplateFrame& frame, int32_t xlid, const std::vector<TextLine>& lines,
             Colour start = kBlack) {
    frame.canvas = Canvas(kPageWidth, kPageHeight);
    frame.canvas.SetTextColor(start);
    std::unique_ptr<Font> mine = CreatePointFont(frame.canvas, 10, "Arial", false, false);
    frame.canvas.SelectObject(mine.get());
    frame.DrawListingFacts(SheetFor(frame, xlid));
    EXPECT_EQ(frame.canvas.selected_font(), mine.get());
    frame.canvas.SelectObject(nullptr);
    ExpectLinesDrawn(frame.canvas.image(), lines);
  }
};

TEST_F(FactsTest, OrdinaryListingInBothLayouts) {
  for (std::string_view layout : {"01", "02"}) {
    SCOPED_TRACE(layout == "01" ? "layout 01" : "layout 02");
    auto frame = Frame(layout);
    Check(*frame, kListing, FactsLines(layout, Facts{}));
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
    Check(*frame, kListing, FactsLines(layout, Facts{}), kRed);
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
  Check(frame, kListing, lines);
}

// Each case changes the ordinary listing's row and says which lines change.
struct RowCase {
  const char* update;  // SET clause for the row
  void (*expect)(Facts&);
};

const RowCase kRowCases[] = {
    {"sale_price = 0", [](Facts& f) { f.price = "$0"; }},
    // Halves go to the even neighbour.
    {"sale_price = 250000.5", [](Facts& f) { f.price = "$250,000"; }},
    {"sale_price = 250001.5", [](Facts& f) { f.price = "$250,002"; }},
    {"sale_price = 999.49", [](Facts& f) { f.price = "$999"; }},
    // No city and no state: no place line, and no lone comma.
    {"city = NULL, state = NULL", [](Facts& f) { f.place = ""; }},
    {"city = '  '", [](Facts& f) { f.place = "IL"; }},
    {"for_rent = 1", [](Facts& f) { f.sale = "For Rent"; }},
    {"for_rent = NULL", [](Facts&) {}},
    {"bedrooms = NULL", [](Facts& f) { f.rooms = "2Bath"; }},
    {"baths_total = NULL, bedrooms = 4", [](Facts& f) { f.rooms = "4Bedroom"; }},
    {"bedrooms = NULL, baths_total = NULL", [](Facts& f) { f.rooms = ""; }},
    {"baths_total = 2.5", [](Facts& f) { f.rooms = "3Bed \u2022 2.5Bath"; }},
    // Garage codes are tried before carport codes, whatever their order in the list.
    {"feature_codes = 'T10,T07'", [](Facts& f) { f.garage = "1 Car Garage"; }},
    {"feature_codes = 't04'", [](Facts& f) { f.garage = "1 Car Carport"; }},
    {"feature_codes = 'T06,T05'", [](Facts& f) { f.garage = "2 Car Carport"; }},
    {"feature_codes = 'T11'", [](Facts& f) { f.garage = ""; }},
    {"feature_codes = NULL", [](Facts& f) { f.garage = ""; }},
    {"living_square_footage = 0, building_square_footage = 2400, lot_square_footage = 9000",
     [](Facts& f) { f.area = "2,400 sq. ft."; }},
    {"living_square_footage = 1234567", [](Facts& f) { f.area = "1,234,567 sq. ft."; }},
    {"living_square_footage = NULL, building_square_footage = NULL, lot_square_footage = 43560",
     [](Facts& f) { f.area = "43,560 sq. ft. lot"; }},
    {"living_square_footage = 0, building_square_footage = 0, lot_square_footage = 0",
     [](Facts& f) { f.area = ""; }},
    {"bedrooms = NULL, baths_total = NULL, feature_codes = NULL, living_square_footage = NULL, "
     "building_square_footage = NULL, lot_square_footage = NULL",
     [](Facts& f) { f.rooms = f.garage = f.area = ""; }},
};

TEST_F(FactsTest, LinesFollowTheRowInBothLayouts) {
  auto one = Frame("01");
  auto two = Frame("02");
  const SavedRows saved(catalog(), "property", "XLid = 98765");
  for (const RowCase& c : kRowCases) {
    SCOPED_TRACE(c.update);
    // Each case starts from the saved row.
    saved.Update(c.update);
    Facts facts;
    c.expect(facts);
    Check(*one, kListing, FactsLines("01", facts));
    Check(*two, kListing, FactsLines("02", facts));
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

TEST_F(FactsTest, NullPriceStartsTheColumnAtTheTop) {
  catalog().Sql("UPDATE property SET sale_price = NULL WHERE XLid = 98765;");
  Facts facts;
  facts.price.reset();
  // Layout 01: the place line moves up to y 200. Layout 02: neither price nor "For Sale"; the
  // rooms line starts at y 200 in grey italic.
  auto one = Frame("01");
  Check(*one, kListing, FactsLines("01", facts));
  auto two = Frame("02");
  Check(*two, kListing, FactsLines("02", facts));
  EXPECT_EQ(two->canvas.GetTextColor(), kGrey);
  const std::vector<TextLine> lines = FactsLines("02", facts);
  EXPECT_EQ(lines.front().text, facts.rooms);
  EXPECT_EQ(lines.front().y, 200);
}

TEST_F(FactsTest, SampleListingsOfTheCatalog) {
  // For rent, carport, lot only.
  Facts b777{"$2,500",        "Evanston, IL",       "For Rent", "2Bed \u2022 1Bath",
             "1 Car Carport", "43,560 sq. ft. lot", "MLS#B777"};
  // Mostly Null: no price, no place, baths only, building area.
  Facts c555{std::nullopt, "", "", "1Bath", "", "1,200 sq. ft.", "MLS#C555"};
  for (std::string_view layout : {"01", "02"}) {
    auto frame = Frame(layout);
    Check(*frame, 24680, FactsLines(layout, b777));
    Check(*frame, 13579, FactsLines(layout, c555));
  }
}

TEST_F(FactsTest, NoRowDrawsNothingAndKeepsTheColour) {
  constexpr Colour kSentinel = RGB(1, 2, 3);
  for (std::string_view layout : {"01", "02"}) {
    auto frame = Frame(layout);
    for (int32_t xlid : {-1, 55555}) {
      Check(*frame, xlid, {}, kSentinel);
      EXPECT_EQ(frame->canvas.GetTextColor(), kSentinel);
    }
  }
}

// A driver that reports every column as text: numbers, the rent flag and a missing listing
// number read the same as from typed columns.
const char kTextColumns[] =
    "DROP TABLE property;"
    "CREATE TABLE property (XLid INT, prop_id VARCHAR(20), city VARCHAR(50), state VARCHAR(2),"
    " sale_price VARCHAR(30), for_rent VARCHAR(5), bedrooms VARCHAR(5), baths_total VARCHAR(5),"
    " feature_codes VARCHAR(200), living_square_footage VARCHAR(30),"
    " building_square_footage VARCHAR(30), lot_square_footage VARCHAR(30));";

TEST_F(FactsTest, ValuesReportedAsText) {
  catalog().Sql(std::string(kTextColumns) +
                "INSERT INTO property VALUES (1, NULL, 'Salem', 'MA', '250000.5', '1', '3',"
                " '2.5', 'x,T07', NULL, '0', '9000');"
                "INSERT INTO property VALUES (2, 'Z9', NULL, NULL, '250001.5', 'True', NULL,"
                " NULL, NULL, NULL, NULL, NULL);"
                "INSERT INTO property VALUES (3, 'Z8', NULL, NULL, '7', '0', NULL,"
                " NULL, NULL, NULL, NULL, NULL);");
  Facts first{"$250,000",     "Salem, MA",         "For Rent", "3Bed \u2022 2.5Bath",
              "1 Car Garage", "9,000 sq. ft. lot", ""};
  Facts second{"$250,002", "", "For Rent", "", "", "", "MLS#Z9"};
  Facts third{"$7", "", "For Sale", "", "", "", "MLS#Z8"};
  for (std::string_view layout : {"01", "02"}) {
    auto frame = Frame(layout);
    Check(*frame, 1, FactsLines(layout, first));
    Check(*frame, 2, FactsLines(layout, second));
    Check(*frame, 3, FactsLines(layout, third));
  }
}

TEST_F(FactsTest, PriceOrAreaThatIsNoNumberOrTooLargeEndsTheDrawing) {
  catalog().Sql(std::string(kTextColumns) +
                "INSERT INTO property VALUES (1, 'A', NULL, NULL, 'call us', NULL, NULL, NULL,"
                " NULL, NULL, NULL, NULL);"
                "INSERT INTO property VALUES (2, 'A', NULL, NULL, '1e19', NULL, NULL, NULL,"
                " NULL, NULL, NULL, NULL);"
                "INSERT INTO property VALUES (3, 'A', NULL, NULL, NULL, NULL, NULL, NULL, NULL,"
                " 'big', NULL, NULL);"
                "INSERT INTO property VALUES (4, 'A', NULL, NULL, NULL, NULL, NULL, NULL, NULL,"
                " NULL, NULL, '1e19');");
  struct Case {
    int32_t xlid;
    int32_t number;
  } cases[] = {{1, kErrTypeMismatch}, {2, kErrOverflow}, {3, kErrTypeMismatch}, {4, kErrOverflow}};
  for (std::string_view layout : {"01", "02"}) {
    auto frame = Frame(layout);
    for (const Case& c : cases) {
      std::unique_ptr<Font> mine = CreatePointFont(frame->canvas, 10, "Arial", false, false);
      frame->canvas.SelectObject(mine.get());
      try {
        frame->DrawListingFacts(SheetFor(*frame, c.xlid));
        ADD_FAILURE() << "no failure for listing " << c.xlid;
      } catch (const RunError& e) {
        EXPECT_EQ(e.number(), c.number) << c.xlid;
      }
      // The panel's fonts are gone and the caller's is back.
      EXPECT_EQ(frame->canvas.selected_font(), mine.get());
      frame->canvas.SelectObject(nullptr);
    }
  }
}

}  // namespace
}  // namespace fm

// The listing facts column at the right of both layouts: price, a second line (the place in
// layout 01, "For Rent"/"For Sale" in layout 02), rooms, garage or carport, area and the listing
// number, stacked from y 200 by the measured height of each line drawn.
#include <optional>
#include <string>

#include "base/text.h"
#include "codec/image.h"
#include "db/connection.h"
#include "db/db_value.h"
#include "db/query.h"
#include "listing/formatting.h"
#include "render/draw_helpers.h"
#include "render/format_thousands.h"
#include "render/template_frame.h"

namespace fm {
namespace {

const char kFactsSql[] = "SELECT * FROM property WHERE XLid=?";

constexpr int32_t kFactsX = 1800;
constexpr int32_t kFactsTop = 200;
constexpr int32_t kFactsPoints = 48;
// Space that layout 02 leaves under its sale/rent line.
constexpr int32_t kSaleOrRentGap = 80;

enum class SecondLine {
  kPlace,      // city, state in italic, drawn with or without a price
  kSaleOrRent  // "For Rent"/"For Sale" in black, only under a price
};

struct FactsStyle {
  const char* face;
  std::optional<Colour> price_colour;  // none: the canvas's current colour
  SecondLine second_line;
  bool lower_lines_italic;             // rooms, garage, area and number lines
  std::optional<Colour> lower_colour;  // none: unchanged; otherwise left set after the panel
};

const FactsStyle kFacts01 = {"Times New Roman", std::nullopt, SecondLine::kPlace, false,
                             std::nullopt};
const FactsStyle kFacts02 = {"Myriad Pro", RGB(7, 77, 129), SecondLine::kSaleOrRent, true,
                             RGB(77, 77, 77)};

// Garage codes come before carport codes: the first one found names the line.
struct GarageCaption {
  const char* code;
  const char* caption;
};
constexpr GarageCaption kGarageCaptions[] = {
    {"T07", "1 Car Garage"},  {"T08", "2 Car Garage"},  {"T09", "3 Car Garage"},
    {"T10", "4 Car Garage"},  {"T04", "1 Car Carport"}, {"T05", "2 Car Carport"},
    {"T06", "3 Car Carport"},
};

// Draws a line at (kFactsX, y) and returns its measured height, in the selected font.
int32_t DrawFactLine(Canvas& canvas, int32_t y, const std::string& text) {
  canvas.TextOutA(kFactsX, y, text);
  return canvas.GetTextExtentPoint32A(text).cy;
}

bool IsPositive(const DbValue& value) { return !value.IsNull() && value.Number() > 0; }

std::string RoomsText(const DbValue& bedrooms, const DbValue& baths) {
  if (bedrooms.IsNull()) return baths.IsNull() ? "" : baths.Text() + "Bath";
  if (baths.IsNull()) return bedrooms.Text() + "Bedroom";
  return bedrooms.Text() + "Bed \x95 " + baths.Text() + "Bath";
}

std::string AreaText(const FirstRow& row) {
  if (IsPositive(row["living_square_footage"])) {
    return FormatThousands(row["living_square_footage"].Int32()) + " sq. ft.";
  }
  if (IsPositive(row["building_square_footage"])) {
    return FormatThousands(row["building_square_footage"].Int32()) + " sq. ft.";
  }
  if (IsPositive(row["lot_square_footage"])) {
    return FormatThousands(row["lot_square_footage"].Int32()) + " sq. ft. lot";
  }
  return "";
}

}  // namespace

void TemplateFrame::DrawListingFacts(int32_t xlid) {
  const FactsStyle& style = layout() == Layout::k01 ? kFacts01 : kFacts02;
  FontScope fonts(canvas);
  const Font* regular =
      fonts.Select(CreatePointFont(canvas, kFactsPoints, style.face, false, false));
  const Font* bold = fonts.Adopt(CreatePointFont(canvas, kFactsPoints, style.face, true, false));
  const Font* italic = fonts.Adopt(CreatePointFont(canvas, kFactsPoints, style.face, false, true));

  ConnectionHandle conn;
  OpenMainDatabase(conn, "KOVA", adModeRead);
  FirstRow row = QueryFirstRow(conn, kFactsSql, {{adInteger, 0, DbValue(xlid)}});
  CloseConnection(conn);
  if (!row.found()) return;

  int32_t y = kFactsTop;
  const DbValue& price = row["sale_price"];
  if (!price.IsNull()) {
    std::string text = "$" + FormatThousands(price.Int32());
    if (style.price_colour) canvas.SetTextColor(*style.price_colour);
    canvas.SelectObject(bold);
    y += DrawFactLine(canvas, kFactsTop, text);
    canvas.SelectObject(regular);
    if (style.second_line == SecondLine::kSaleOrRent) {
      const DbValue& for_rent = row["for_rent"];
      bool rent = !for_rent.IsNull() && for_rent.Bool();
      canvas.SetTextColor(RGB(0, 0, 0));
      y += DrawFactLine(canvas, y, rent ? "For Rent" : "For Sale") + kSaleOrRentGap;
    }
  }
  if (style.second_line == SecondLine::kPlace) {
    canvas.SelectObject(italic);
    y += DrawFactLine(canvas, y, NullToEmpty(row["city"]) + ", " + NullToEmpty(row["state"]));
  }
  canvas.SelectObject(style.lower_lines_italic ? italic : regular);
  if (style.lower_colour) canvas.SetTextColor(*style.lower_colour);

  std::string rooms = RoomsText(row["bedrooms"], row["baths_total"]);
  if (!rooms.empty()) y += DrawFactLine(canvas, y, rooms);

  std::string codes = NullToEmpty(row["feature_codes"]);
  for (const GarageCaption& g : kGarageCaptions) {
    if (ContainsNoCase(codes, g.code)) {
      y += DrawFactLine(canvas, y, g.caption);
      break;
    }
  }

  std::string area = AreaText(row);
  if (!area.empty()) y += DrawFactLine(canvas, y, area);

  DrawFactLine(canvas, y, "MLS#" + NullToEmpty(row["prop_id"]));
}

}  // namespace fm

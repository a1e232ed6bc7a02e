// The listing facts column at the right of both layouts: price, a second line (the place in
// layout 01, "For Rent"/"For Sale" in layout 02), rooms, garage or carport, area and the listing
// number, stacked from y 200 by the measured height of each line drawn.
#include <optional>
#include <string>

#include "codec/image.h"
#include "listing/facts.h"
#include "render/draw_helpers.h"
#include "render/template_frame.h"

namespace fm {
namespace {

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

// Draws a line at (kFactsX, y) and returns its measured height, in the selected font.
int32_t DrawFactLine(Canvas& canvas, int32_t y, const std::string& text) {
  canvas.TextOutA(kFactsX, y, text);
  return canvas.GetTextExtentPoint32A(text).cy;
}

}  // namespace

void TemplateFrame::DrawListingFacts(int32_t xlid) {
  const FactsStyle& style = layout() == Layout::k01 ? kFacts01 : kFacts02;
  FontScope fonts(canvas);
  const Font* regular =
      fonts.Select(CreatePointFont(canvas, kFactsPoints, style.face, false, false));
  const Font* bold = fonts.Adopt(CreatePointFont(canvas, kFactsPoints, style.face, true, false));
  const Font* italic = fonts.Adopt(CreatePointFont(canvas, kFactsPoints, style.face, false, true));

  const ListingFacts facts = ReadListingFacts(xlid, style.second_line == SecondLine::kSaleOrRent);
  if (!facts.found) return;

  int32_t y = kFactsTop;
  if (facts.price) {
    if (style.price_colour) canvas.SetTextColor(*style.price_colour);
    canvas.SelectObject(bold);
    y += DrawFactLine(canvas, kFactsTop, *facts.price);
    canvas.SelectObject(regular);
    if (facts.for_rent) {
      canvas.SetTextColor(RGB(0, 0, 0));
      y += DrawFactLine(canvas, y, *facts.for_rent ? "For Rent" : "For Sale") + kSaleOrRentGap;
    }
  }
  if (style.second_line == SecondLine::kPlace) {
    canvas.SelectObject(italic);
    y += DrawFactLine(canvas, y, facts.place);
  }
  canvas.SelectObject(style.lower_lines_italic ? italic : regular);
  if (style.lower_colour) canvas.SetTextColor(*style.lower_colour);

  if (!facts.rooms.empty()) y += DrawFactLine(canvas, y, facts.rooms);
  if (!facts.garage.empty()) y += DrawFactLine(canvas, y, facts.garage);
  if (!facts.area.empty()) y += DrawFactLine(canvas, y, facts.area);
  DrawFactLine(canvas, y, facts.number);
}

}  // namespace fm

// The listing facts column at the right of both layouts: price, a second line (the place in
// layout 01, "For Rent"/"For Sale" in layout 02), rooms, garage or carport, area and the listing
// number, stacked from y 200 by the measured height of each line drawn.
#include "render/panel_facts.h"

#include <string>

#include "listing/facts.h"
#include "render/draw_helpers.h"

namespace fm {
namespace {

// Draws a line at (x, y) and returns its measured height, in the selected font.
int32_t DrawFactLine(Canvas& canvas, int32_t x, int32_t y, const std::string& text) {
  canvas.TextOutA(x, y, text);
  return canvas.GetTextExtentPoint32A(text).cy;
}

}  // namespace

void DrawListingFacts(Page& page, const FactsStyle& style) {
  Canvas& canvas = page.canvas;
  FontScope fonts(canvas);
  const Font* regular =
      fonts.Select(CreatePointFont(canvas, style.points, style.face, false, false));
  const Font* bold = fonts.Adopt(CreatePointFont(canvas, style.points, style.face, true, false));
  const Font* italic = fonts.Adopt(CreatePointFont(canvas, style.points, style.face, false, true));

  const ListingFacts facts =
      ReadListingFacts(page.xlid, style.second_line == SecondLine::kSaleOrRent);
  if (!facts.found) return;

  int32_t y = style.top;
  if (facts.price) {
    if (style.price_colour) canvas.SetTextColor(*style.price_colour);
    canvas.SelectObject(bold);
    y += DrawFactLine(canvas, style.x, style.top, *facts.price);
    canvas.SelectObject(regular);
    if (facts.for_rent) {
      canvas.SetTextColor(RGB(0, 0, 0));
      y += DrawFactLine(canvas, style.x, y, *facts.for_rent ? "For Rent" : "For Sale") +
           style.sale_or_rent_gap;
    }
  }
  if (style.second_line == SecondLine::kPlace) {
    canvas.SelectObject(italic);
    y += DrawFactLine(canvas, style.x, y, facts.place);
  }
  canvas.SelectObject(style.lower_lines_italic ? italic : regular);
  if (style.lower_colour) canvas.SetTextColor(*style.lower_colour);

  if (!facts.rooms.empty()) y += DrawFactLine(canvas, style.x, y, facts.rooms);
  if (!facts.garage.empty()) y += DrawFactLine(canvas, style.x, y, facts.garage);
  if (!facts.area.empty()) y += DrawFactLine(canvas, style.x, y, facts.area);
  DrawFactLine(canvas, style.x, y, facts.number);
}

}  // namespace fm

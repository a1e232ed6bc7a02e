// The listing facts column at the right of both layouts: price, a second line (the place, or
// the layout's words for sale or rent), rooms, garage or carport, area and the listing
// number, stacked from y 200 by the measured height of each line drawn.
#include "render/panel_facts.h"

#include <string>

#include "surface/draw_helpers.h"

namespace fm {

void DrawListingFacts(Page& page, const FactsStyle& style) {
  Canvas& canvas = page.canvas;
  FontScope fonts(canvas);
  page.sheet.Need(SheetPart::kFacts);
  const ListingFacts& facts = page.sheet.facts;
  if (!facts.found) return;

  // Each line is fitted to the column and drawn at x; returns the drawn line's measured height
  // (nothing drawn, no height, for an empty line).
  int32_t y = style.top;
  auto line = [&](const std::string& text, bool bold, bool italic, Colour colour,
                  const char* what) {
    if (text.empty()) return;
    const FittedLine fitted =
        FitLineToWidth(canvas, fonts, text, {style.face.c_str(), style.points, bold, italic},
                       style.right - style.x, {page.sheet.key, what});
    canvas.SetTextColor(colour);
    canvas.TextOutA(style.x, y, fitted.text);
    y += fitted.height;
  };
  if (facts.price) {
    line(*facts.price, true, false, style.price_colour, "price");
    if (facts.for_rent) {
      line(*facts.for_rent ? style.for_rent : style.for_sale, false, false,
           style.sale_or_rent_colour, "sale or rent");
      y += style.sale_or_rent_gap;
    }
  }
  if (style.second_line == SecondLine::kPlace) {
    line(facts.place, false, true, style.place_colour, "place");
  }
  const bool italic = style.lower_lines_italic;
  line(facts.rooms, false, italic, style.lower_colour, "rooms");
  line(facts.garage, false, italic, style.lower_colour, "garage");
  line(facts.area, false, italic, style.lower_colour, "area");
  line(facts.number, false, italic, style.lower_colour, "listing number");
}

}  // namespace fm

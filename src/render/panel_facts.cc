// The listing facts column at the right of both layouts: price, a second line (the place in
// layout 01, "For Rent"/"For Sale" in layout 02), rooms, garage or carport, area and the listing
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
  auto line = [&](const std::string& text, bool bold, bool italic, const char* what) {
    if (text.empty()) return;
    const FittedLine fitted =
        FitLineToWidth(canvas, fonts, text, {style.face, style.points, bold, italic},
                       style.right - style.x, {page.sheet.key, what});
    canvas.TextOutA(style.x, y, fitted.text);
    y += fitted.height;
  };
  if (facts.price) {
    if (style.price_colour) canvas.SetTextColor(*style.price_colour);
    line(*facts.price, true, false, "price");
    if (facts.for_rent) {
      canvas.SetTextColor(RGB(0, 0, 0));
      line(*facts.for_rent ? "For Rent" : "For Sale", false, false, "sale or rent");
      y += style.sale_or_rent_gap;
    }
  }
  if (style.second_line == SecondLine::kPlace) line(facts.place, false, true, "place");
  if (style.lower_colour) canvas.SetTextColor(*style.lower_colour);
  const bool italic = style.lower_lines_italic;
  line(facts.rooms, false, italic, "rooms");
  line(facts.garage, false, italic, "garage");
  line(facts.area, false, italic, "area");
  line(facts.number, false, italic, "listing number");
}

}  // namespace fm

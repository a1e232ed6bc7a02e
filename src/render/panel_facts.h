// The listing facts column: price, a second line, rooms, garage or carport, area and the listing
// number, stacked from the top by the measured height of each line drawn.
#pragma once

#include <cstdint>
#include <optional>

#include "surface/canvas.h"
#include "render/page.h"

namespace fm {

enum class SecondLine {
  kPlace,      // city, state in italic, drawn with or without a price
  kSaleOrRent  // "For Rent"/"For Sale" in black, only under a price, then a gap
};

struct FactsStyle {
  const char* face;
  int32_t points;
  int32_t x;      // every line starts here
  int32_t right;  // the column's right edge: a longer line is drawn smaller or shortened
  int32_t top;    // the first line's top
  std::optional<Colour> price_colour;  // none: the canvas's current colour
  SecondLine second_line;
  int32_t sale_or_rent_gap;            // space under the sale/rent line
  bool lower_lines_italic;             // rooms, garage, area and number lines
  std::optional<Colour> lower_colour;  // none: unchanged; otherwise left set after the panel
};

void DrawListingFacts(Page& page, const FactsStyle& style);

}  // namespace fm

// The listing facts column: price, a second line, rooms, garage or carport, area and the listing
// number, stacked from the top by the measured height of each line drawn.
#pragma once

#include <cstdint>
#include <string>

#include "surface/canvas.h"
#include "render/page.h"

namespace fm {

// The line under the price.
enum class SecondLine {
  kPlace,      // place: city, state in italic, drawn with or without a price
  kSaleOrRent  // sale_or_rent: for_rent or for_sale, only under a price, then a gap
};

struct FactsStyle {
  std::string face;
  int32_t points;
  int32_t x;      // every line starts here
  int32_t right;  // the column's right edge: a longer line is drawn smaller or shortened
  int32_t top;    // the first line's top
  Colour price_colour;  // bold
  SecondLine second_line;
  Colour place_colour;  // italic
  std::string for_sale;
  std::string for_rent;
  Colour sale_or_rent_colour;
  int32_t sale_or_rent_gap;  // space under the sale/rent line
  bool lower_lines_italic;   // rooms, garage, area and number lines
  Colour lower_colour;
};

void DrawListingFacts(Page& page, const FactsStyle& style);

}  // namespace fm

// The network panels: the block at the foot of the page (company headline, then the postal
// address and phone set off by two bullets) and the web address line.
#pragma once

#include <cstdint>
#include <string>

#include "surface/canvas.h"
#include "render/page.h"

namespace fm {

struct NetworkStyle {
  std::string face;        // address line and company
  int32_t address_points;  // bold italic
  Colour address_colour;
  int32_t address_y;       // the address's rest is centred here, head and phone beside it
  int32_t address_gap;     // between the centred part and the head or phone
  std::string bullet;      // drawn around the centred part
  int32_t bullet_points;
  int32_t bullet_y;
  int32_t bullet_gap;  // between the centred part and each bullet
  Colour bullet_colour;
  std::string company_face;  // bold, centred
  int32_t company_points;
  Colour company_colour;
  int32_t company_y;
  // The room of the address line and the company: each is drawn smaller, or shortened, rather
  // than pass these edges.
  int32_t left;
  int32_t right;
};

struct WebAddressStyle {
  std::string face;  // centred in the column; drawn smaller, or shortened, rather than pass it
  int32_t points;
  int32_t column_left;
  int32_t column_width;
  int32_t y;
  Colour colour;
};

void DrawNetworkInfo(Page& page, const NetworkStyle& style);
// The network's sub-domain of the public site, or the site itself when the listing's network
// has no alias or the request hides the network details.
void DrawWebAddress(Page& page, const WebAddressStyle& style);

}  // namespace fm

// The listing's street address panel.
#pragma once

#include <cstdint>
#include <string>

#include "surface/canvas.h"
#include "render/page.h"

namespace fm {

// Which address a layout prints.
enum class AddressForm {
  kStreet,  // street: street and unit
  kFull,    // full: street and unit, city, state and ZIP
};

// Where the line stands in its room.
enum class LineAlign {
  kCentred,  // centred: centred between left and right
  kLeft,     // left: starting at left
};

struct AddressStyle {
  std::string face;  // bold
  int32_t points;
  Colour colour;
  AddressForm form;  // the address line the layout prints
  LineAlign align;
  // The room the line has; a longer line is drawn smaller or shortened to fit it.
  int32_t left;
  int32_t right;
  int32_t y;
};

// Draws the address line in the style's bold face; nothing when the listing has no address.
void DrawAddress(Page& page, const AddressStyle& style);

}  // namespace fm

// The listing's street address panel.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "surface/canvas.h"
#include "render/page.h"

namespace fm {

// Which address a layout prints: street and unit, or the whole address with city, state and ZIP.
enum class AddressForm { kStreet, kFull };

struct AddressStyle {
  const char* face;
  int32_t points;
  std::optional<Colour> colour;       // none: the canvas's current colour
  AddressForm form;                   // the address line the layout prints
  bool centred;                       // centred between left and right; otherwise starting at left
  // The room the line has; a longer line is drawn smaller or shortened to fit it.
  int32_t left;
  int32_t right;
  int32_t y;
};

// Draws the address line in the style's bold face; nothing when the listing has no address.
void DrawAddress(Page& page, const AddressStyle& style);

}  // namespace fm

// The listing's address line: street and unit, or the whole address with city, state and ZIP,
// centred in its room or starting at its left, in the layout's face and colour.
#include "render/panel_address.h"

#include "surface/draw_helpers.h"

namespace fm {

void DrawAddress(Page& page, const AddressStyle& style) {
  Canvas& canvas = page.canvas;
  FontScope fonts(canvas);
  const bool full = style.form == AddressForm::kFull;
  page.sheet.Need(full ? SheetPart::kFullAddress : SheetPart::kStreetAddress);
  const std::string& text = full ? page.sheet.full_address : page.sheet.street_address;
  if (text.empty()) return;
  const FittedLine fitted =
      FitLineToWidth(canvas, fonts, text, {style.face.c_str(), style.points, true},
                     style.right - style.left, {page.sheet.key, "address"});
  const int32_t x = style.align == LineAlign::kCentred
                        ? CentredInRoomX(style.left, style.right, fitted.width)
                        : style.left;
  canvas.SetTextColor(style.colour);
  canvas.TextOutA(x, style.y, fitted.text);
}

}  // namespace fm

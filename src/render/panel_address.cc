// The listing's street address: layout 01 centres street and unit in black above the contact
// line; layout 02 writes the whole address with city, state and ZIP in white at the top left.
#include "render/panel_address.h"

#include "surface/draw_helpers.h"

namespace fm {

void DrawAddress(Page& page, const AddressStyle& style) {
  Canvas& canvas = page.canvas;
  FontScope fonts(canvas);
  if (style.colour) canvas.SetTextColor(*style.colour);

  const bool full = style.form == AddressForm::kFull;
  page.sheet.Need(full ? SheetPart::kFullAddress : SheetPart::kStreetAddress);
  const std::string& text = full ? page.sheet.full_address : page.sheet.street_address;
  if (text.empty()) return;
  const FittedLine fitted = FitLineToWidth(canvas, fonts, text, {style.face, style.points, true},
                                           style.right - style.left, {page.sheet.key, "address"});
  const int32_t x =
      style.centred ? CentredInRoomX(style.left, style.right, fitted.width) : style.left;
  canvas.TextOutA(x, style.y, fitted.text);
}

}  // namespace fm

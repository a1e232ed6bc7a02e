// The listing's address line: street and unit, or the whole address with city, state and ZIP,
// centred in its room or starting at its left, in the layout's face and colour.
#include "render/panel_address.h"

#include "listing/address.h"
#include "surface/draw_helpers.h"

namespace fm {

void DrawAddress(Page& page, const AddressStyle& style) {
  Canvas& canvas = page.canvas;
  FontScope fonts(canvas);
  const std::string text = style.text == AddressText::kStreet ? StreetAddressText(page.xlid)
                                                              : FullAddressText(page.xlid);
  if (text.empty()) return;
  const FittedLine fitted =
      FitLineToWidth(canvas, fonts, text, {style.face.c_str(), style.points, true},
                     style.right - style.left, {page.xlid, "address"});
  const int32_t x = style.align == LineAlign::kCentred
                        ? CentredInRoomX(style.left, style.right, fitted.width)
                        : style.left;
  canvas.SetTextColor(style.colour);
  canvas.TextOutA(x, style.y, fitted.text);
}

}  // namespace fm

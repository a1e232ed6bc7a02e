// The listing's street address: layout 01 centres street and unit in black above the contact
// line; layout 02 writes the whole address with city, state and ZIP in white at the top left.
#include "render/panel_address.h"

#include "render/draw_helpers.h"

namespace fm {

void DrawAddress(Page& page, const AddressStyle& style) {
  Canvas& canvas = page.canvas;
  FontScope fonts(canvas);
  fonts.Select(CreatePointFont(canvas, style.points, style.face, true, false));
  if (style.colour) canvas.SetTextColor(*style.colour);

  const std::string text = style.text(page.xlid);
  if (text.empty()) return;
  int32_t x = style.x;
  if (style.centred) x = CentredX(page.width, canvas.GetTextExtentPoint32A(text).cx);
  canvas.TextOutA(x, style.y, text);
}

}  // namespace fm

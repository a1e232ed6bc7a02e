// The listing's street address: layout 01 centres street and unit in black above the contact
// line; layout 02 writes the whole address with city, state and ZIP in white at the top left.
#include <optional>
#include <string>

#include "codec/image.h"
#include "listing/address.h"
#include "render/draw_helpers.h"
#include "render/template_frame.h"

namespace fm {
namespace {

struct AddressStyle {
  const char* face;
  int32_t points;
  std::optional<Colour> colour;       // none: the canvas's current colour
  std::string (*text)(int32_t xlid);  // the address line the layout prints
  bool centred;                       // centred on the canvas; otherwise at x
  int32_t x;
  int32_t y;
};

const AddressStyle kAddress01 = {
    "Times New Roman", 42, std::nullopt, StreetAddressText, true, 0, 2580};
const AddressStyle kAddress02 = {"Myriad Pro", 48, RGB(255, 255, 255), FullAddressText, false,
                                 57,           23};

}  // namespace

void TemplateFrame::DrawAddress(int32_t xlid) {
  const AddressStyle& style = layout() == Layout::k01 ? kAddress01 : kAddress02;
  FontScope fonts(canvas);
  fonts.Select(CreatePointFont(canvas, style.points, style.face, true, false));
  if (style.colour) canvas.SetTextColor(*style.colour);

  const std::string text = style.text(xlid);
  if (text.empty()) return;
  int32_t x = style.x;
  if (style.centred) x = CentredX(canvasWidth, canvas.GetTextExtentPoint32A(text).cx);
  canvas.TextOutA(x, style.y, text);
}

}  // namespace fm

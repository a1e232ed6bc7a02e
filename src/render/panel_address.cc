// The listing's street address: layout 01 centres street and unit in black above the contact
// line; layout 02 writes the whole address with city, state and ZIP in white at the top left.
#include <optional>
#include <string>

#include "codec/image.h"
#include "db/connection.h"
#include "db/db_value.h"
#include "db/query.h"
#include "listing/formatting.h"
#include "render/draw_helpers.h"
#include "render/template_frame.h"

namespace fm {
namespace {

const char kStreetSql[] = "SELECT street_namenumber, unit_number FROM property WHERE XLid=?";
const char kFullAddressSql[] =
    "SELECT street_namenumber, unit_number, city, state, zip_code FROM property WHERE XLid=?";

struct AddressStyle {
  const char* face;
  int32_t points;
  std::optional<Colour> colour;  // none: the canvas's current colour
  const char* sql;
  bool with_place;  // city, state and ZIP follow the street
  bool centred;     // centred on the canvas; otherwise at x
  int32_t x;
  int32_t y;
};

const AddressStyle kAddress01 = {
    "Times New Roman", 42, std::nullopt, kStreetSql, false, true, 0, 2580};
const AddressStyle kAddress02 = {"Myriad Pro", 48, RGB(255, 255, 255), kFullAddressSql, true, false,
                                 57,           23};

// The last five characters of "00000" + the code: short codes padded, long ones cut from the
// left (so "12345-6789" gives "-6789").
std::string ZipText(const DbValue& zip) {
  std::string padded = "00000" + NullToEmpty(zip);
  return padded.substr(padded.size() - 5);
}

}  // namespace

void TemplateFrame::DrawAddress(int32_t xlid) {
  const AddressStyle& style = layout() == Layout::k01 ? kAddress01 : kAddress02;
  FontScope fonts(canvas);
  fonts.Select(CreatePointFont(canvas, style.points, style.face, true, false));
  if (style.colour) canvas.SetTextColor(*style.colour);

  ConnectionHandle conn;
  OpenMainDatabase(conn, "KOVA", adModeRead);
  FirstRow row = QueryFirstRow(conn, style.sql, {{adInteger, 0, DbValue(xlid)}});
  CloseConnection(conn);

  std::string text;
  if (row.found()) {
    // A listing without a street still shows its unit and place rather than failing.
    text = NullToEmpty(row["street_namenumber"]);
    if (!row["unit_number"].IsNull()) text += " " + row["unit_number"].Text();
    if (style.with_place) {
      text += ", " + NullToEmpty(row["city"]) + ", " + NullToEmpty(row["state"]) + " " +
              ZipText(row["zip_code"]);
    }
  }
  if (text.empty()) return;
  int32_t x = style.x;
  if (style.centred) x = CentredX(canvasWidth, canvas.GetTextExtentPoint32A(text).cx);
  canvas.TextOutA(x, style.y, text);
}

}  // namespace fm

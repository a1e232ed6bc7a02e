// The network block at the foot of the page (company headline, then the postal address and
// phone set off by two bullets) and the web address line, which names the network's sub-domain
// of the public site or the site itself.
#include "render/panel_network.h"

#include <algorithm>
#include <string>
#include <utility>

#include "codec/image.h"
#include "config/settings.h"
#include "listing/formatting.h"
#include "surface/draw_helpers.h"

namespace fm {
namespace {

// The address line: its middle part centred on the page (the address's rest, or the first part
// there is), the part before it ending address_gap to its left and the part after it starting
// address_gap to its right, each set off by a bullet. A missing part takes no bullet.
struct AddressLine {
  std::string before, middle, after;
};

AddressLine ArrangeAddressLine(const NetworkBlock& t) {
  if (!t.rest.empty()) return {t.head, t.rest, t.phone};
  if (!t.head.empty()) return {"", t.head, t.phone};
  return {"", t.phone, ""};
}

// How far the line reaches left and right of `centre` in the selected font.
struct Reach {
  int32_t half, left, right;
};
Reach ReachOf(const Canvas& canvas, const AddressLine& line, int32_t centre, int32_t gap) {
  const int32_t width = canvas.GetTextExtentPoint32A(line.middle).cx;
  Reach r{width / 2, centre - width / 2, centre - width / 2 + width};
  if (!line.before.empty())
    r.left = centre - r.half - gap - canvas.GetTextExtentPoint32A(line.before).cx;
  if (!line.after.empty()) {
    r.right =
        std::max(r.right, centre + r.half + gap + canvas.GetTextExtentPoint32A(line.after).cx);
  }
  return r;
}

// At the floor size and still too wide: the side parts are cut to half the room's side each
// (less the gap) where they are longer, then the middle part to what the sides leave it.
void ShortenAddressLine(const Canvas& canvas, AddressLine& line, int32_t side, int32_t gap) {
  const int32_t side_cap = side / 2 - gap;
  int32_t side_used = 0;
  for (std::string* part : {&line.before, &line.after}) {
    if (part->empty()) continue;
    if (canvas.GetTextExtentPoint32A(*part).cx > side_cap) {
      *part = ShortenToWidth(canvas, *part, side_cap);
    }
    side_used = std::max(side_used, gap + canvas.GetTextExtentPoint32A(*part).cx);
  }
  // The middle reaches half its width (rounded up) to the right of the centre.
  const int32_t middle_room = 2 * (side - side_used) - 1;
  if (canvas.GetTextExtentPoint32A(line.middle).cx > middle_room) {
    line.middle = ShortenToWidth(canvas, line.middle, middle_room);
  }
}

}  // namespace

void DrawNetworkInfo(Page& page, const NetworkStyle& style) {
  Canvas& canvas = page.canvas;
  const int32_t centre = page.width / 2;
  page.sheet.Need(SheetPart::kNetworkBlock);
  const NetworkBlock& t = page.sheet.network;
  const AddressLine whole = ArrangeAddressLine(t);
  AddressLine line = whole;
  if (!line.middle.empty()) {
    int32_t half = 0;
    {
      // The three parts share one size, the largest at which the line stays in its room.
      FontScope fonts(canvas);
      FittedFont fitted = FitFont(canvas, style.address_points, style.face, true, true,
                                  LineFloorPoints(style.address_points), [&] {
                                    const Reach r =
                                        ReachOf(canvas, line, centre, style.address_gap);
                                    return r.left >= style.left && r.right <= style.right;
                                  });
      fonts.Adopt(std::move(fitted.font));
      const Reach r = ReachOf(canvas, line, centre, style.address_gap);
      if (r.left < style.left || r.right > style.right) {
        ShortenAddressLine(canvas, line, std::min(centre - style.left, style.right - centre),
                           style.address_gap);
        const std::string drawn = JoinPresent({line.before, line.middle, line.after}, " \u2022 ");
        // Each part keeps its start; a cut one ends in three dots of its own.
        size_t kept = 0;
        for (const auto& [was, now] :
             {std::pair{&whole.before, &line.before}, std::pair{&whole.middle, &line.middle},
              std::pair{&whole.after, &line.after}}) {
          kept += *was == *now || now->size() < 3 ? now->size() : now->size() - 3;
        }
        LogShortenedLine({page.sheet.key, "network address"},
                         JoinPresent({whole.before, whole.middle, whole.after}, " \u2022 "), drawn,
                         kept, fitted.points, style.right - style.left);
      }
      half = canvas.GetTextExtentPoint32A(line.middle).cx / 2;
      canvas.SetTextColor(style.address_colour);
      canvas.TextOutA(centre - half, style.address_y, line.middle);
      if (!line.after.empty()) {
        canvas.TextOutA(centre + half + style.address_gap, style.address_y, line.after);
      }
      if (!line.before.empty()) {
        const int32_t before_width = canvas.GetTextExtentPoint32A(line.before).cx;
        canvas.TextOutA(centre - half - style.address_gap - before_width, style.address_y,
                        line.before);
      }
    }
    {
      FontScope fonts(canvas);
      fonts.Select(CreatePointFont(canvas, style.bullet_points, style.face, false, false));
      canvas.SetTextColor(style.bullet_colour);
      if (!line.after.empty()) {
        canvas.TextOutA(centre + half + style.bullet_gap, style.bullet_y, style.bullet);
      }
      if (!line.before.empty()) {
        const int32_t b = canvas.GetTextExtentPoint32A(style.bullet).cx;
        canvas.TextOutA(centre - half - style.bullet_gap - b, style.bullet_y, style.bullet);
      }
      canvas.SetTextColor(RGB(0, 0, 0));
    }
  }
  if (!t.company.empty()) {
    FontScope fonts(canvas);
    const FittedLine company = FitLineToWidth(
        canvas, fonts, t.company, {style.company_face.c_str(), style.company_points, true},
        style.right - style.left, {page.sheet.key, "company name"});
    canvas.SetTextColor(style.company_colour);
    canvas.TextOutA(CentredInRoomX(style.left, style.right, company.width), style.company_y,
                    company.text);
  }
}

void DrawWebAddress(Page& page, const WebAddressStyle& style) {
  Canvas& canvas = page.canvas;
  page.sheet.Need(SheetPart::kWebAddress);
  const std::string& text = page.sheet.web_address;
  FontScope fonts(canvas);
  const FittedLine fitted = FitLineToWidth(canvas, fonts, text, {style.face.c_str(), style.points},
                                           style.column_width, {page.sheet.key, "web address"});
  canvas.SetTextColor(style.colour);
  canvas.TextOutA(CentredInColumnX(style.column_left, style.column_width, fitted.width), style.y,
                  fitted.text);
  canvas.SetTextColor(RGB(0, 0, 0));
}

}  // namespace fm

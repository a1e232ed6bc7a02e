// Layout 01's network block at the foot of the page (company headline, then the postal address
// and phone set off by two orange bullets) and the web address line near the top, which names the
// network's sub-domain of the public site or the site itself.
#include "render/panel_network.h"

#include <string>

#include "codec/image.h"
#include "config/settings.h"
#include "listing/network.h"
#include "render/draw_helpers.h"

namespace fm {
namespace {

const char kBullet[] = "\x95";

}  // namespace

void DrawNetworkInfo(Page& page, const NetworkStyle& style) {
  Canvas& canvas = page.canvas;
  const int32_t centre = page.width / 2;
  int32_t half = 0;
  NetworkBlock t;
  {
    FontScope fonts(canvas);
    fonts.Select(CreatePointFont(canvas, style.address_points, style.face, true, true));
    t = ReadNetworkBlock(page.xlid);
    half = canvas.GetTextExtentPoint32A(t.rest).cx / 2;
    canvas.TextOutA(centre - half, style.address_y, t.rest);
    canvas.TextOutA(centre + half + style.address_gap, style.address_y, t.phone);
    int32_t head_width = canvas.GetTextExtentPoint32A(t.head).cx;
    canvas.TextOutA(centre - half - style.address_gap - head_width, style.address_y, t.head);
  }
  {
    FontScope fonts(canvas);
    fonts.Select(CreatePointFont(canvas, style.bullet_points, style.face, false, false));
    canvas.SetTextColor(style.bullet_colour);
    canvas.TextOutA(centre + half + style.bullet_gap, style.bullet_y, kBullet);
    int32_t b = canvas.GetTextExtentPoint32A(kBullet).cx;
    canvas.TextOutA(centre - half - style.bullet_gap - b, style.bullet_y, kBullet);
    canvas.SetTextColor(RGB(0, 0, 0));
  }
  {
    FontScope fonts(canvas);
    FittedFont fitted = FitFontToWidth(canvas, t.company, style.company_points, style.company_face,
                                       true, page.width - style.company_margin);
    fonts.Adopt(std::move(fitted.font));
    canvas.TextOutA(CentredX(page.width, fitted.width), style.company_y, t.company);
  }
}

void DrawWebAddress(Page& page, const WebAddressStyle& style) {
  Canvas& canvas = page.canvas;
  const std::string text =
      WebAddressText(page.xlid, Config().SiteHost, !page.options.supressNetworkInfo);
  FontScope fonts(canvas);
  FittedFont fitted =
      FitFontToWidth(canvas, text, style.points, style.face, false, style.column_width);
  fonts.Adopt(std::move(fitted.font));
  canvas.SetTextColor(style.colour);
  canvas.TextOutA(CentredInColumnX(style.column_left, style.column_width, fitted.width), style.y,
                  text);
  canvas.SetTextColor(RGB(0, 0, 0));
}

}  // namespace fm

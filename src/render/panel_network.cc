// Layout 01's network block at the foot of the page (company headline, then the postal address
// and phone set off by two orange bullets) and the web address line near the top, which names the
// network's sub-domain of the public site or the site itself.
#include <string>

#include "codec/image.h"
#include "config/settings.h"
#include "listing/network.h"
#include "render/draw_helpers.h"
#include "render/template_frame.h"

namespace fm {
namespace {

constexpr int32_t kAddressLineY = 3110;
constexpr int32_t kBulletY = 3095;
constexpr int32_t kCompanyY = 2880;
constexpr int32_t kAddressGap = 70;  // between the centred part and the head or phone
constexpr int32_t kBulletGap = 20;   // between the centred part and each bullet
constexpr int32_t kCompanyMargin = 52;
constexpr Colour kBulletColour = RGB(255, 102, 0);
const char kBullet[] = "\x95";

constexpr int32_t kWebColumnLeft = 30;
constexpr int32_t kWebColumnWidth = 900;
constexpr int32_t kWebY = 585;
constexpr Colour kWebColour = RGB(40, 144, 58);

}  // namespace

void TemplateFrame::DrawNetworkInfo(int32_t xlid) {
  const int32_t centre = canvasWidth / 2;
  int32_t half = 0;
  NetworkBlock t;
  {
    FontScope fonts(canvas);
    fonts.Select(CreatePointFont(canvas, 48, "Times New Roman", true, true));
    t = ReadNetworkBlock(xlid);
    half = canvas.GetTextExtentPoint32A(t.rest).cx / 2;
    canvas.TextOutA(centre - half, kAddressLineY, t.rest);
    canvas.TextOutA(centre + half + kAddressGap, kAddressLineY, t.phone);
    int32_t head_width = canvas.GetTextExtentPoint32A(t.head).cx;
    canvas.TextOutA(centre - half - kAddressGap - head_width, kAddressLineY, t.head);
  }
  {
    FontScope fonts(canvas);
    fonts.Select(CreatePointFont(canvas, 72, "Times New Roman", false, false));
    canvas.SetTextColor(kBulletColour);
    canvas.TextOutA(centre + half + kBulletGap, kBulletY, kBullet);
    int32_t b = canvas.GetTextExtentPoint32A(kBullet).cx;
    canvas.TextOutA(centre - half - kBulletGap - b, kBulletY, kBullet);
    canvas.SetTextColor(RGB(0, 0, 0));
  }
  {
    FontScope fonts(canvas);
    FittedFont fitted =
        FitFontToWidth(canvas, t.company, 72, "Arial", true, canvasWidth - kCompanyMargin);
    fonts.Adopt(std::move(fitted.font));
    canvas.TextOutA(CentredX(canvasWidth, fitted.width), kCompanyY, t.company);
  }
}

void TemplateFrame::DrawWebAddress(int32_t xlid) {
  const std::string text = WebAddressText(xlid, Config().SiteHost, !options.supressNetworkInfo);
  FontScope fonts(canvas);
  FittedFont fitted = FitFontToWidth(canvas, text, 48, "Arial", false, kWebColumnWidth);
  fonts.Adopt(std::move(fitted.font));
  canvas.SetTextColor(kWebColour);
  canvas.TextOutA(CentredInColumnX(kWebColumnLeft, kWebColumnWidth, fitted.width), kWebY, text);
  canvas.SetTextColor(RGB(0, 0, 0));
}

}  // namespace fm

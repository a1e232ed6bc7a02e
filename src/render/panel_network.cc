// Layout 01's network block at the foot of the page (company headline, then the postal address
// and phone set off by two orange bullets) and the web address line near the top, which names the
// network's sub-domain of the public site or the site itself.
#include <string>

#include "base/text.h"
#include "codec/image.h"
#include "config/settings.h"
#include "db/coercion.h"
#include "db/connection.h"
#include "db/db_value.h"
#include "db/query.h"
#include "listing/formatting.h"
#include "render/draw_helpers.h"
#include "render/template_frame.h"

namespace fm {
namespace {

const char kListingNetworkSql[] =
    "SELECT network FROM property WHERE XLid=? AND network IS NOT NULL";
const char kNetworkInfoSql[] =
    "SELECT phone1, phone2, address, company FROM network_info WHERE network_name=?";
const char kNetworkAliasSql[] =
    "SELECT network_alias FROM network_coverage nc INNER JOIN property p ON "
    "nc.network_name=p.network WHERE network_alias IS NOT NULL AND XLid=?";

// The network shown for a listing that names none.
const char kDefaultNetwork[] = "KOVA";
constexpr int16_t kNetworkNameSize = 50;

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

struct NetworkTexts {
  std::string phone;
  std::string head;  // the address's first line, when it has several
  std::string rest;  // the rest of the address, or all of it
  std::string company;
};

std::string ListingNetwork(int32_t xlid) {
  ConnectionHandle conn;
  OpenMainDatabase(conn, "KOVA", adModeRead);
  FirstRow row = QueryFirstRow(conn, kListingNetworkSql, {{adInteger, 0, DbValue(xlid)}});
  CloseConnection(conn);
  return row.found() ? row["network"].Text() : kDefaultNetwork;
}

// A network without an address or phones still gets its block: those parts read as empty.
NetworkTexts ReadNetworkTexts(const std::string& network) {
  ConnectionHandle conn;
  OpenMainDatabase(conn, "KOVA", adModeRead);
  // Nullable, so that an empty name is bound as Null and matches no row.
  FirstRow row = QueryFirstRow(
      conn, kNetworkInfoSql, {{adVarChar + ParamNullableFlag, kNetworkNameSize, DbValue(network)}});
  CloseConnection(conn);
  NetworkTexts t;
  if (!row.found()) return t;
  const DbValue& phone2 = row["phone2"];
  t.phone = FormatPhone(phone2.IsNull() ? NullToEmpty(row["phone1"]) : phone2.Text());
  std::string address = NullToEmpty(row["address"]);
  size_t crlf = address.find("\r\n");
  if (crlf == std::string::npos) {
    t.rest = address;
  } else {
    t.head = address.substr(0, crlf);
    t.rest = address.substr(crlf + 2);
  }
  t.company = NullToEmpty(row["company"]);
  return t;
}

}  // namespace

void TemplateFrame::DrawNetworkInfo(int32_t xlid) {
  const int32_t centre = canvasWidth / 2;
  int32_t half = 0;
  NetworkTexts t;
  {
    FontScope fonts(canvas);
    fonts.Select(CreatePointFont(canvas, 48, "Times New Roman", true, true));
    t = ReadNetworkTexts(ListingNetwork(xlid));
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
  std::string text = "www." + Config().SiteHost;
  if (!options.supressNetworkInfo) {
    ConnectionHandle conn;
    OpenMainDatabase(conn, "KOVA", adModeRead);
    std::string alias =
        NullToEmpty(dbSingleValue_Cmd1(conn, kNetworkAliasSql, {adInteger, 0, DbValue(xlid)}));
    CloseConnection(conn);
    if (!alias.empty()) text = LCase(alias) + "." + Config().SiteHost;
  }
  FontScope fonts(canvas);
  FittedFont fitted = FitFontToWidth(canvas, text, 48, "Arial", false, kWebColumnWidth);
  fonts.Adopt(std::move(fitted.font));
  canvas.SetTextColor(kWebColour);
  canvas.TextOutA(CentredInColumnX(kWebColumnLeft, kWebColumnWidth, fitted.width), kWebY, text);
  canvas.SetTextColor(RGB(0, 0, 0));
}

}  // namespace fm

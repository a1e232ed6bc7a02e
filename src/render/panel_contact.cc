// The contact panel: whom the reader of the brochure should call. The agent variant shows a site
// account (the listing's activated agent, else its network's owner) and falls back to the
// listing's own contact columns; the seller variant shows only those columns. Layout 01 draws one
// centred line; layout 02 a block with photo, name, phones, wordmark and badge, or one centred
// sentence for the seller.
#include <cstdint>
#include <optional>
#include <string>

#include "base/files.h"
#include "base/numeric.h"
#include "base/run_error.h"
#include "codec/image.h"
#include "codec/picture.h"
#include "config/error_log.h"
#include "config/settings.h"
#include "db/coercion.h"
#include "db/connection.h"
#include "db/db_value.h"
#include "db/query.h"
#include "listing/formatting.h"
#include "render/draw_helpers.h"
#include "listing/network_owner.h"
#include "render/template_frame.h"

namespace fm {
namespace {

const char kAgentFlagsExistSql[] =
    "SELECT TOP 1 XLid FROM property WHERE (agent_activate=1 OR agent_assure=1) AND XLid=?";
const char kAgentFlagsCountSql[] =
    "SELECT COUNT(*) FROM property WHERE XLid=? AND (agent_activate=1 OR agent_assure=1)";
// Sources of the agent variant, tried in this order; both give first name, last name, phone,
// phone2 and username by position.
const char kAgentAccountSql[] =
    "SELECT u.first_name, u.last_name, u.phone, u.phone2, u.username FROM user_info u "
    "INNER JOIN property p ON u.username=p.agent_activate_username WHERE p.XLid=?";
const char kOwnerAccountSql[] =
    "SELECT first_name, last_name, phone, phone2, username FROM user_info WHERE username=?";
// The listing's own contact: name, phone and three extra phones by position.
const char kListingContactSql[] =
    "SELECT contact_name, contact_phone, contact_phone_extra1, contact_phone_extra2, "
    "contact_phone_extra3 FROM property WHERE XLid=?";

constexpr int16_t kUsernameSize = 50;
const char kSeparator[] = "  \x95  ";

// Layout 01.
const char kLine01Face[] = "Times New Roman";
constexpr int32_t kLine01Y = 2770;

// Layout 02.
const char kBlock02Face[] = "Myriad Pro";
constexpr int32_t kPoints = 48;
constexpr int32_t kPhotoRight = 389;  // the photo ends here, scaled to kPhotoHeight
constexpr int32_t kPhotoHeight = 340;
constexpr int32_t kBlockTop = 2776;
constexpr int32_t kTextX = 500;
constexpr int32_t kBadgeX = 900;
constexpr int32_t kSellerY = 2570;
const char kListingBroker[] = "Listing Broker";
const char kWordmarkHead[] = "ZEL";
const char kWordmarkTail[] = "morin";
constexpr Colour kWordmarkColour = RGB(7, 77, 128);
const char kBadgeFile[] = "realtor02.gif";
const char kMissingBadge[] = "Image Missing: .\\realtor02.gif";

ParamTriple KeyParam(int32_t xlid) { return {adInteger, 0, DbValue(xlid)}; }

// The request can force either variant: "agentinfo" wins over "clientinfo", both over the flags.
bool DecideAgentVariant(bool flags_set, const DrawOptions& options) {
  bool result = flags_set;
  if (options.clientInfo) result = false;
  if (options.agentInfo) result = true;
  return result;
}

// The first account source that gives a row: the listing's activated agent, then the owner of
// its network (an empty owner name is bound as Null and matches nothing).
FirstRow AccountRow(const ConnectionHandle& conn, int32_t xlid) {
  FirstRow agent = QueryFirstRow(conn, kAgentAccountSql, {KeyParam(xlid)});
  if (agent.found()) return agent;
  return QueryFirstRow(
      conn, kOwnerAccountSql,
      {{adVarChar + ParamNullableFlag, kUsernameSize, DbValue(NetworkOwnerUsername(xlid))}});
}

FirstRow ListingContactRow(const ConnectionHandle& conn, int32_t xlid) {
  return QueryFirstRow(conn, kListingContactSql, {KeyParam(xlid)});
}

// First and last name with a blank between, each Null read as empty.
std::string AccountName(const FirstRow& account) {
  return NullToEmpty(account[0]) + " " + NullToEmpty(account[1]);
}

// Separator and formatted phone for each value that is not Null. A phone that formats to nothing
// still brings its separator.
std::string PhoneParts(const FirstRow& row, int32_t first, int32_t last) {
  std::string text;
  for (int32_t i = first; i <= last; ++i) {
    if (!row[i].IsNull()) text += kSeparator + FormatPhone(row[i].Text());
  }
  return text;
}

// Name, separator and phone of the listing's own contact, then its extra phones. The main phone
// is always shown, a Null one as empty.
std::string ListingContactLine(const FirstRow& listing) {
  return NullToEmpty(listing[0]) + kSeparator + FormatPhone(NullToEmpty(listing[1])) +
         PhoneParts(listing, 2, 4);
}

// The four values of layout 02's agent block; a Null name or username leaves out its parts.
struct AgentBlock {
  DbValue name;
  DbValue phone;
  DbValue phone2;
  DbValue username;
};

// A username is only ever a file name inside the agent photo folder.
bool IsPlainFileName(const std::string& name) {
  return name.find('/') == std::string::npos && name.find("..") == std::string::npos &&
         name.find('\0') == std::string::npos;
}

}  // namespace

bool TemplateFrame::ShowAgentInfo() {
  ConnectionHandle conn;
  OpenMainDatabase(conn, "KOVA", adModeRead);
  const DbValue exists = dbRecordExists_Cmd1(conn, kAgentFlagsExistSql, KeyParam(listingXlid));
  CloseConnection(conn);
  const bool* found = exists.get_if<bool>();
  return DecideAgentVariant(found != nullptr && *found, options);
}

void TemplateFrame::DrawContact(int32_t xlid) {
  FontScope fonts(canvas);
  if (layout() == Layout::k01) {
    fonts.Select(CreatePointFont(canvas, kPoints, kLine01Face, false, false));
    ConnectionHandle conn;
    OpenMainDatabase(conn, "KOVA", adModeRead);
    const FirstRow count = QueryFirstRow(conn, kAgentFlagsCountSql, {KeyParam(xlid)});
    const bool flags_set = count.found() && count[0].Number() > 0;

    std::string text;
    std::optional<FirstRow> account;
    if (DecideAgentVariant(flags_set, options)) account = AccountRow(conn, xlid);
    if (account && account->found()) {
      text = AccountName(*account) + PhoneParts(*account, 2, 3);
    } else {
      const FirstRow listing = ListingContactRow(conn, xlid);
      if (listing.found()) text = ListingContactLine(listing);
    }
    CloseConnection(conn);

    if (!text.empty()) {
      const Size extent = canvas.GetTextExtentPoint32A(text);
      canvas.TextOutA(CentredX(canvasWidth, extent.cx), kLine01Y, text);
    }
    return;
  }

  const Font* regular = fonts.Select(CreatePointFont(canvas, kPoints, kBlock02Face, false, false));
  // The agent check runs on its own connection; it goes first and gives that connection back,
  // so that this one is the same and not a second connect to the catalog.
  const bool agent = ShowAgentInfo();
  ConnectionHandle conn;
  OpenMainDatabase(conn, "KOVA", adModeRead);

  if (!agent) {
    const FirstRow listing = ListingContactRow(conn, xlid);
    CloseConnection(conn);
    if (!listing.found()) return;
    const std::string text = "Contact Seller, " + NullToEmpty(listing[0]) +
                             " for more info: " + FormatPhone(NullToEmpty(listing[1])) +
                             PhoneParts(listing, 2, 4);
    const Size extent = canvas.GetTextExtentPoint32A(text);
    canvas.TextOutA(CentredX(canvasWidth, extent.cx), kSellerY, text);
    return;
  }

  std::optional<AgentBlock> block;
  if (FirstRow account = AccountRow(conn, xlid); account.found()) {
    block = AgentBlock{DbValue(AccountName(account)), account[2], account[3], account[4]};
  } else if (FirstRow listing = ListingContactRow(conn, xlid); listing.found()) {
    block = AgentBlock{listing[0], listing[1], listing[2], DbValue::Null()};
  }
  CloseConnection(conn);
  if (!block) return;

  // Photo, scaled to the block's height and ending at a fixed right edge. It is copied under the
  // canvas's own stretch mode; a missing photo just leaves the place empty.
  if (!block->username.IsNull()) {
    const std::string username = block->username.Text();
    const std::string path = Config().AppPath + Config().AgentPhotoPath + username + ".jpg";
    if (IsPlainFileName(username) && IsOrdinaryFile(path)) {
      const Picture photo = LoadPicture(path);
      const int32_t w = HimetricToPixels(photo.himetric_width);
      const int32_t h = HimetricToPixels(photo.himetric_height);
      if (w <= 0 || h <= 0) throw RunError(kErrInvalidPicture, "Invalid picture");
      const double s = static_cast<double>(w) * kPhotoHeight / h;
      canvas.StretchBlt(CLng(kPhotoRight - s), kBlockTop, CLng(s), kPhotoHeight, photo.bitmap, 0, 0,
                        w, h);
    }
  }

  int32_t y = kBlockTop;
  auto line = [&](const std::string& text) {
    canvas.TextOutA(kTextX, y, text);
    y += canvas.GetTextExtentPoint32A(text).cy;
  };
  if (!block->name.IsNull()) {
    line(block->name.Text());
    line(kListingBroker);
  }
  if (!block->phone.IsNull()) line(FormatPhone(block->phone.Text()));
  if (!block->phone2.IsNull()) line(FormatPhone(block->phone2.Text()));

  // The wordmark stands on the line below the texts without taking it: the badge shares its top.
  canvas.SetTextColor(kWordmarkColour);
  fonts.Select(CreatePointFont(canvas, kPoints, kBlock02Face, true, true));
  canvas.TextOutA(kTextX, y, kWordmarkHead);
  const int32_t head_width = canvas.GetTextExtentPoint32A(kWordmarkHead).cx;
  canvas.SetTextColor(RGB(0, 0, 0));
  fonts.Select(CreatePointFont(canvas, kPoints, kBlock02Face, true, false));
  canvas.TextOutA(kTextX + head_width, y, kWordmarkTail);
  canvas.SelectObject(regular);

  if (!block->username.IsNull()) {
    const std::string path = Config().AppPath + kBadgeFile;
    if (!IsOrdinaryFile(path)) {
      LogError(0, kMissingBadge);
      return;
    }
    const Picture badge = LoadPicture(path);
    canvas.BitBlt(kBadgeX, y, HimetricToPixels(badge.himetric_width),
                  HimetricToPixels(badge.himetric_height), badge.bitmap);
  }
}

}  // namespace fm

// The contact panel: whom the reader of the brochure should call. The agent variant shows a site
// account (the listing's activated agent, else its network's owner) and falls back to the
// listing's own contact columns; the seller variant shows only those columns. Layout 01 draws one
// centred line; layout 02 a block with photo, name, phones, wordmark and badge, or one centred
// sentence for the seller.
#include "render/panel_contact.h"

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
#include "render/layout_pictures.h"
#include "render/panel_photos.h"
#include "surface/draw_helpers.h"

namespace fm {
namespace {

const char kListingBroker[] = "Listing Broker";
const char kWordmarkHead[] = "ZEL";
const char kWordmarkTail[] = "morin";
constexpr Colour kWordmarkColour = RGB(7, 77, 128);
const char kBadgeFile[] = "realtor02.gif";
const char kMissingBadge[] = "Image Missing: .\\realtor02.gif";

// A username is only ever a file name inside the agent photo folder.
bool IsPlainFileName(const std::string& name) {
  return name.find('/') == std::string::npos && name.find("..") == std::string::npos &&
         name.find('\0') == std::string::npos;
}

}  // namespace

bool ShowAgentInfo(const Page& page) {
  page.sheet.Need(SheetPart::kAgentDecision);
  return page.sheet.shows_agent;
}

namespace {

// One line centred in the room of the centred line, fitted to it.
void DrawCentredLine(Page& page, FontScope& fonts, const ContactStyle& style,
                     const std::string& text, const char* what) {
  if (text.empty()) return;
  const FittedLine fitted =
      FitLineToWidth(page.canvas, fonts, text, {style.face, style.points},
                     style.line_right - style.line_left, {page.sheet.key, what});
  page.canvas.TextOutA(CentredInRoomX(style.line_left, style.line_right, fitted.width),
                       style.line_y, fitted.text);
}

}  // namespace

void DrawContactLine(Page& page, const ContactStyle& style) {
  FontScope fonts(page.canvas);
  page.sheet.Need(SheetPart::kContactLine);
  DrawCentredLine(page, fonts, style, page.sheet.contact_line, "contact line");
}

void DrawContactBlock(Page& page, const ContactStyle& style) {
  Canvas& canvas = page.canvas;
  FontScope fonts(canvas);
  const Font* regular =
      fonts.Select(CreatePointFont(canvas, style.points, style.face, false, false));
  page.sheet.Need(SheetPart::kContactBlock);
  const Contact02& contact = page.sheet.contact;
  if (!contact.agent) {
    DrawCentredLine(page, fonts, style, contact.seller_sentence, "seller sentence");
    return;
  }
  if (!contact.block) return;
  const AgentBlock& block = *contact.block;

  // Photo, turned upright as its EXIF orientation says, scaled to the block's height and ending
  // at a fixed right edge. It is copied under the canvas's own stretch mode; a missing photo just
  // leaves the place empty, and so does one that is no picture we can draw (it is loaded whole
  // before anything is drawn), which is logged.
  if (block.username) {
    const std::string& username = *block.username;
    const Settings& settings = page.context.settings;
    const std::string path = settings.AppPath + settings.AgentPhotoPath + username + ".jpg";
    if (IsPlainFileName(username) && (IsOrdinaryFile(path) || LookupDenied(path))) {
      std::optional<Picture> photo;
      int32_t w = 0, h = 0;
      try {
        photo = LoadPicture(path, NeededSize(), PictureOrientation::kUpright);
        w = HimetricToPixels(photo->himetric_width);
        h = HimetricToPixels(photo->himetric_height);
        if (w <= 0 || h <= 0) RaiseRunError(kErrInvalidPicture, "no size");
      } catch (const RunError& e) {
        if (!IsUndrawablePhoto(e)) throw;
        LogUndrawablePhoto(path, e, "listing " + IntText(page.sheet.key) + ", agent photo");
        photo.reset();
      }
      if (photo) {
        const double s = static_cast<double>(w) * style.photo_height / h;
        canvas.StretchBlt(CLng(style.photo_right - s), style.block_top, CLng(s), style.photo_height,
                          photo->bitmap, 0, 0, w, h);
      }
    }
  }

  // Each text fitted to the block's column, one under the other by its measured height.
  int32_t y = style.block_top;
  auto line = [&](const std::string& text, const char* what) {
    const FittedLine fitted =
        FitLineToWidth(canvas, fonts, text, {style.face, style.points},
                       style.text_right - style.text_x, {page.sheet.key, what});
    canvas.TextOutA(style.text_x, y, fitted.text);
    y += fitted.height;
  };
  if (block.name) {
    line(*block.name, "agent name");
    line(kListingBroker, "agent title");
  }
  if (block.phone) line(*block.phone, "agent phone");
  if (block.phone2) line(*block.phone2, "agent second phone");

  // The wordmark stands on the line below the texts without taking it: the badge shares its top.
  canvas.SetTextColor(kWordmarkColour);
  fonts.Select(CreatePointFont(canvas, style.points, style.face, true, true));
  canvas.TextOutA(style.text_x, y, kWordmarkHead);
  const int32_t head_width = canvas.GetTextExtentPoint32A(kWordmarkHead).cx;
  canvas.SetTextColor(RGB(0, 0, 0));
  fonts.Select(CreatePointFont(canvas, style.points, style.face, true, false));
  canvas.TextOutA(style.text_x + head_width, y, kWordmarkTail);
  canvas.SelectObject(regular);

  if (block.username) {
    const std::string path = page.context.settings.AppPath + kBadgeFile;
    LogFileScope file(path);
    if (!IsOrdinaryFile(path)) {
      LogError(0, kMissingBadge);
      return;
    }
    const Picture badge = LoadLayoutPicture(path);
    canvas.BitBlt(style.badge_x, y, HimetricToPixels(badge.himetric_width),
                  HimetricToPixels(badge.himetric_height), badge.bitmap);
  }
}

const char* AgentBadgeFile() { return kBadgeFile; }

}  // namespace fm

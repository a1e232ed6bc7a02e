// The contact panel: whom the reader of the brochure should call. The agent variant shows a site
// account (the listing's activated agent, else its network's owner) and falls back to the
// listing's own contact columns; the seller variant shows only those columns. The layout's form
// is one centred line, or a block with photo, name, phones, wordmark and badge (one centred
// sentence for the seller).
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
      FitLineToWidth(page.canvas, fonts, text, {style.face.c_str(), style.points},
                     style.line_right - style.line_left, {page.sheet.key, what});
  page.canvas.SetTextColor(style.line_colour);
  page.canvas.TextOutA(CentredInRoomX(style.line_left, style.line_right, fitted.width),
                       style.line_y, fitted.text);
}

// One centred line: the account's name and phones, or the listing's own contact.
void DrawContactLine(Page& page, const ContactStyle& style) {
  FontScope fonts(page.canvas);
  page.sheet.Need(SheetPart::kContactLine);
  DrawCentredLine(page, fonts, style, page.sheet.contact_line, "contact line");
}

// The agent block, or the seller's sentence when the listing shows no agent.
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
        FitLineToWidth(canvas, fonts, text, {style.face.c_str(), style.points},
                       style.text_right - style.text_x, {page.sheet.key, what});
    canvas.SetTextColor(style.block_colour);
    canvas.TextOutA(style.text_x, y, fitted.text);
    y += fitted.height;
  };
  if (block.name) {
    line(*block.name, "agent name");
    line(style.agent_title, "agent title");
  }
  if (block.phone) line(*block.phone, "agent phone");
  if (block.phone2) line(*block.phone2, "agent second phone");

  // The wordmark stands on the line below the texts without taking it: the badge shares its top.
  canvas.SetTextColor(style.wordmark_head_colour);
  fonts.Select(CreatePointFont(canvas, style.points, style.face, true, true));
  canvas.TextOutA(style.text_x, y, style.wordmark_head);
  const int32_t head_width = canvas.GetTextExtentPoint32A(style.wordmark_head).cx;
  canvas.SetTextColor(style.wordmark_tail_colour);
  fonts.Select(CreatePointFont(canvas, style.points, style.face, true, false));
  canvas.TextOutA(style.text_x + head_width, y, style.wordmark_tail);
  canvas.SelectObject(regular);

  if (block.username) {
    const std::string path = page.context.settings.AppPath + style.badge;
    LogFileScope file(path);
    if (!IsOrdinaryFile(path)) {
      LogError(0, style.missing_badge);
      return;
    }
    const Picture badge = LoadLayoutPicture(path);
    canvas.BitBlt(style.badge_x, y, HimetricToPixels(badge.himetric_width),
                  HimetricToPixels(badge.himetric_height), badge.bitmap);
  }
}

}  // namespace

void DrawContact(Page& page, const ContactStyle& style) {
  switch (style.form) {
    case ContactForm::kLine:
      return DrawContactLine(page, style);
    case ContactForm::kBlock:
      return DrawContactBlock(page, style);
  }
}

}  // namespace fm

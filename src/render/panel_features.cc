// The picture panels: the feature block (a heading picture, or the listing's banner text, then
// one bullet and a wrapped text per feature), the logo, and the catalog lookup behind the
// banner. The layouts share the feature list and differ in numbers, kept in one table each;
// only the heading has a variant of its own (picture or banner).
#include "render/panel_features.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/files.h"
#include "base/numeric.h"
#include "base/run_error.h"
#include "base/text.h"
#include "codec/picture.h"
#include "config/error_log.h"
#include "config/settings.h"
#include "render/layout_pictures.h"
#include "render/panel_contact.h"
#include "surface/draw_helpers.h"

namespace fm {

namespace {

// A picture of the program folder, or nothing after one "Image Missing" line when the file is
// absent. A file that is there but is no picture throws RunError, which ends the drawing.
std::optional<Picture> LoadProgramPicture(const Page& page, const std::string& file,
                                          const std::string& missing) {
  const std::string path = page.context.settings.AppPath + file;
  LogFileScope scope(path);
  if (!IsOrdinaryFile(path)) {
    LogError(0, missing);
    return std::nullopt;
  }
  return LoadLayoutPicture(path);
}

int32_t PixelWidth(const Picture& picture) { return HimetricToPixels(picture.himetric_width); }
int32_t PixelHeight(const Picture& picture) { return HimetricToPixels(picture.himetric_height); }

// One-to-one copy at the picture's own size.
void CopyPicture(Canvas& canvas, const Picture& picture, int32_t x, int32_t y) {
  canvas.BitBlt(x, y, PixelWidth(picture), PixelHeight(picture), picture.bitmap);
}

// The heading picture at its own size; its height, or nothing when it is missing.
std::optional<int32_t> DrawHeadingPicture(Page& page, const FeaturesStyle& style) {
  std::optional<Picture> heading = LoadProgramPicture(page, style.heading, style.missing_heading);
  if (!heading) return std::nullopt;
  CopyPicture(page.canvas, *heading, style.heading_x, style.heading_top);
  return PixelHeight(*heading);
}

// The listing's banner in capitals when it has one, else the heading picture.
std::optional<int32_t> DrawBannerHeading(Page& page, const FeaturesStyle& style) {
  page.sheet.Need(SheetPart::kBanner);
  const std::string& banner = page.sheet.banner;
  if (banner.empty()) return DrawHeadingPicture(page, style);
  FontScope fonts(page.canvas);
  fonts.Select(CreatePointFont(page.canvas, style.banner.points, style.banner.face, true, false));
  const std::string text = UCase(banner);
  page.canvas.SetTextColor(style.banner.colour);
  page.canvas.TextOutA(style.banner.x, style.heading_top, text);
  return page.canvas.GetTextExtentPoint32A(text).cy;
}

std::optional<int32_t> DrawHeading(Page& page, const FeaturesStyle& style) {
  switch (style.heading_kind) {
    case HeadingKind::kPicture:
      return DrawHeadingPicture(page, style);
    case HeadingKind::kBanner:
      return DrawBannerHeading(page, style);
  }
  return std::nullopt;
}

}  // namespace

int32_t DrawFeatures(Page& page, const FeaturesStyle& style,
                     const std::vector<std::string>& features, size_t not_kept) {
  Canvas& canvas = page.canvas;
  FontScope fonts(canvas);
  const std::optional<int32_t> heading_height = DrawHeading(page, style);
  if (!heading_height) return page.featuresBottom;
  const int32_t top = style.heading_top + *heading_height + style.heading_gap;

  fonts.Select(CreatePointFont(canvas, style.feature_points, style.feature_face, false, false));
  std::optional<Picture> arrow = LoadProgramPicture(page, style.arrow, style.missing_arrow);
  if (!arrow) return page.featuresBottom;
  const double first_x = style.bullet_x + style.bullet_room * PixelWidth(*arrow);
  const double right_edge = page.width - style.right_margin;

  // A blank feature takes no room: no bullet, no line.
  std::vector<std::string> shown;
  for (const std::string& entry : features) {
    std::string s = Trim(entry);
    if (!s.empty()) shown.push_back(std::move(s));
  }
  // Which features find room, in order, in the selected font: each one that would pass the
  // list's bottom is left out and the next one is tried where it would have started.
  std::vector<bool> fits(shown.size());
  // The photos below keep half their height while the list can step down instead.
  int32_t bottom = style.keeps_photos_above > 0 ? style.keeps_photos_above : style.list_bottom;
  auto fit_all = [&] {
    size_t count = 0;
    int32_t y = top;
    for (size_t i = 0; i < shown.size(); ++i) {
      const int32_t below =
          MeasureWrappedText(canvas, shown[i], first_x, style.bullet_x, right_edge, y, bottom);
      fits[i] = below <= bottom;
      if (fits[i]) y = below, ++count;
    }
    return count;
  };
  // A list too long for its room steps down two points at a time to the floor; at the floor it
  // takes the photos' room down to the list's bottom, and the features that still do not fit
  // are left out, and the log says so.
  int32_t points = style.feature_points;
  size_t drawn = fit_all();
  while (drawn < shown.size() && points - 2 >= style.floor_points) {
    points -= 2;
    fonts.Select(CreatePointFont(canvas, points, style.feature_face, false, false));
    drawn = fit_all();
  }
  if (drawn < shown.size() && bottom < style.list_bottom) {
    bottom = style.list_bottom;
    drawn = fit_all();
  }
  // Both layouts count the features with text that their rule gives the list, kept or not.
  if (drawn < shown.size() + not_kept) {
    LogError(0, "Features left out: " + IntText(static_cast<int64_t>(drawn)) + " of " +
                    IntText(static_cast<int64_t>(shown.size() + not_kept)) + " drawn for listing " +
                    IntText(page.sheet.key) + ", no room above the photos at " + IntText(points) +
                    " points");
  }
  const int32_t bullet_drop = MulDiv(style.bullet_drop, points, style.feature_points);
  canvas.SetTextColor(style.feature_colour);
  int32_t y = top;
  for (size_t i = 0; i < shown.size(); ++i) {
    if (!fits[i]) continue;
    CopyPicture(canvas, *arrow, style.bullet_x, y + bullet_drop);
    y = DrawWrappedText(canvas, shown[i], first_x, style.bullet_x, right_edge, y);
  }
  return y;
}

void DrawLogo(Page& page, const LogoStyle& style) {
  // The agent variant puts the agent's block where the logo would stand; beside the seller
  // sentence, which does not reach it, the logo stays.
  if (ShowAgentInfo(page)) return;
  std::optional<Picture> logo = LoadProgramPicture(page, style.file, style.missing);
  if (!logo) return;
  CopyPicture(page.canvas, *logo, style.x, style.y);
}

}  // namespace fm

// The picture panels: the feature block (a heading picture, or layout 02's banner text, then one
// bullet and a wrapped text per feature), layout 02's logo, and the catalog lookup behind the
// banner. The layouts share the feature list and differ in numbers, kept in one table each;
// only the heading of layout 02 has logic of its own (the banner).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/files.h"
#include "base/run_error.h"
#include "base/text.h"
#include "codec/picture.h"
#include "config/error_log.h"
#include "config/settings.h"
#include "listing/listing_field.h"
#include "render/draw_helpers.h"
#include "render/template_frame.h"

namespace fm {

namespace {

struct PicturePanelConstants {
  const char* heading;          // heading picture of the feature block, in AppPath
  const char* missing_heading;  // its error-log line
  int32_t heading_x;
  int32_t heading_top;  // also where the banner stands in layout 02
  const char* arrow;    // the bullet before each feature
  const char* missing_arrow;
  int32_t bullet_x;  // the bullet's x, and where a feature's further lines start
  const char* feature_face;
  int32_t feature_points;
  const char* logo;  // nullptr: the layout has no logo
  const char* missing_logo;
  int32_t logo_x;
  int32_t logo_y;
};

constexpr PicturePanelConstants k01Pictures{
    .heading = "features.gif",
    .missing_heading = "Image Missing: .\\features.gif",
    .heading_x = 950,
    .heading_top = 900,
    .arrow = "arrow.gif",
    .missing_arrow = "Image Missing: .\\arrow.gif",
    .bullet_x = 1000,
    .feature_face = "Times New Roman",
    .feature_points = 48,
    .logo = nullptr,
    .missing_logo = nullptr,
    .logo_x = 0,
    .logo_y = 0,
};

constexpr PicturePanelConstants k02Pictures{
    .heading = "features02.gif",
    .missing_heading = "Image Missing: .\\features02.gif",
    .heading_x = 888,
    .heading_top = 1248,
    .arrow = "arrow02.gif",
    .missing_arrow = "Image Missing: .\\arrow02.gif",
    .bullet_x = 928,
    .feature_face = "Myriad Pro",
    .feature_points = 48,
    .logo = "logo02.jpg",
    .missing_logo = "Image Missing: .\\logo02.jpg",
    .logo_x = 1358,
    .logo_y = 2861,
};

const PicturePanelConstants& PicturesOf(Layout layout) {
  return layout == Layout::k01 ? k01Pictures : k02Pictures;
}

constexpr int32_t kHeadingGap = 20;   // between the heading and the first feature line
constexpr int32_t kBulletDrop = 16;   // the bullet sits this far below its line's top
constexpr int32_t kRightMargin = 52;  // feature texts end this far from the canvas's right edge
constexpr double kBulletRoom = 1.5;   // a feature's first line starts this many bullets right

// Layout 02's banner: the listing's own heading text, drawn in capitals instead of the picture.
constexpr char kBannerColumn[] = "showcase_banner";
constexpr char kBannerFace[] = "Myriad Pro Cond";
constexpr int32_t kBannerPoints = 54;
constexpr int32_t kBannerX = 923;

// A picture of the program folder, or nothing after one "Image Missing" line when the file is
// absent. A file that is there but is no picture throws RunError, which ends the drawing.
std::optional<Picture> LoadProgramPicture(const char* file, const char* missing) {
  const std::string path = Config().AppPath + file;
  if (!IsOrdinaryFile(path)) {
    LogError(0, missing);
    return std::nullopt;
  }
  return LoadPicture(path);
}

int32_t PixelWidth(const Picture& picture) { return HimetricToPixels(picture.himetric_width); }
int32_t PixelHeight(const Picture& picture) { return HimetricToPixels(picture.himetric_height); }

// One-to-one copy at the picture's own size.
void CopyPicture(Canvas& canvas, const Picture& picture, int32_t x, int32_t y) {
  canvas.BitBlt(x, y, PixelWidth(picture), PixelHeight(picture), picture.bitmap);
}

// The heading picture. Its height, or nothing when it is missing.
std::optional<int32_t> DrawHeadingPicture(TemplateFrame& frame, const PicturePanelConstants& k) {
  std::optional<Picture> heading = LoadProgramPicture(k.heading, k.missing_heading);
  if (!heading) return std::nullopt;
  CopyPicture(frame.canvas, *heading, k.heading_x, k.heading_top);
  return PixelHeight(*heading);
}

// The heading of layout 02: the listing's banner in capitals when it has one, else the picture.
std::optional<int32_t> DrawHeading02(TemplateFrame& frame, const PicturePanelConstants& k) {
  const std::string banner = frame.ListingFieldValue(kBannerColumn);
  if (banner.empty()) return DrawHeadingPicture(frame, k);
  FontScope fonts(frame.canvas);
  fonts.Select(CreatePointFont(frame.canvas, kBannerPoints, kBannerFace, true, false));
  const std::string text = UCase(banner);
  frame.canvas.TextOutA(kBannerX, k.heading_top, text);
  return frame.canvas.GetTextExtentPoint32A(text).cy;
}

}  // namespace

void TemplateFrame::DrawFeatures(const std::vector<std::string>& features) {
  const PicturePanelConstants& k = PicturesOf(layout());
  FontScope fonts(canvas);
  const std::optional<int32_t> heading_height =
      layout() == Layout::k01 ? DrawHeadingPicture(*this, k) : DrawHeading02(*this, k);
  if (!heading_height) return;
  int32_t y = k.heading_top + *heading_height + kHeadingGap;

  fonts.Select(CreatePointFont(canvas, k.feature_points, k.feature_face, false, false));
  std::optional<Picture> arrow = LoadProgramPicture(k.arrow, k.missing_arrow);
  if (!arrow) return;
  const double first_x = k.bullet_x + kBulletRoom * PixelWidth(*arrow);
  const double right_edge = canvasWidth - kRightMargin;
  for (const std::string& entry : features) {
    // A blank feature takes no room: no bullet, no line.
    const std::string s = Trim(entry);
    if (s.empty()) continue;
    CopyPicture(canvas, *arrow, k.bullet_x, y + kBulletDrop);
    y = DrawWrappedText(canvas, s, first_x, k.bullet_x, right_edge, y);
  }
  featuresBottom = y;
}

void TemplateFrame::DrawLogo(int32_t) {
  const PicturePanelConstants& k = PicturesOf(layout());
  if (k.logo == nullptr) return;
  // The agent and client variants put their own block where the logo would stand.
  if (ShowAgentInfo()) return;
  std::optional<Picture> logo = LoadProgramPicture(k.logo, k.missing_logo);
  if (!logo) return;
  CopyPicture(canvas, *logo, k.logo_x, k.logo_y);
}

std::string TemplateFrame::ListingFieldValue(const std::string& column) {
  return ListingColumnText(listingXlid, column);
}

}  // namespace fm

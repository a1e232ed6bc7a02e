// The picture panels: the feature block (a heading, then one bullet and a wrapped text per
// feature) and layout 02's logo.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "render/page.h"

namespace fm {

// Layout 02's banner: the listing's own heading text, drawn in capitals instead of the picture.
struct BannerStyle {
  const char* column;  // the listing column that holds it
  const char* face;
  int32_t points;
  int32_t x;  // at the heading's top
};

struct FeaturesStyle;
// Draws the heading of the feature block and gives its height, or nothing when it is missing.
using HeadingDrawer = std::optional<int32_t> (*)(Page& page, const FeaturesStyle& style);

struct FeaturesStyle {
  HeadingDrawer draw_heading;
  const char* heading;          // heading picture of the feature block, in the program folder
  const char* missing_heading;  // its error-log line
  int32_t heading_x;
  int32_t heading_top;  // also where the banner stands
  BannerStyle banner;   // for DrawBannerHeading
  const char* arrow;    // the bullet before each feature
  const char* missing_arrow;
  int32_t bullet_x;  // the bullet's x, and where a feature's further lines start
  const char* feature_face;
  int32_t feature_points;
  // The list ends at or above this y (the photos below it); a list that would pass it is drawn
  // smaller, down to floor_points, and what still does not fit is left out.
  int32_t list_bottom;
  int32_t floor_points;
  // Where the list would squeeze the photos below it to half their height (0: it never does).
  // The list steps down in size to keep above it first; only at floor_points does it take the
  // room down to list_bottom, and a photo left under half its height is then not drawn.
  int32_t keeps_photos_above = 0;
};

// The heading picture at its own size.
std::optional<int32_t> DrawHeadingPicture(Page& page, const FeaturesStyle& style);
// The listing's banner in capitals when it has one, else the heading picture.
std::optional<int32_t> DrawBannerHeading(Page& page, const FeaturesStyle& style);

// Draws the feature block and gives the y below its last line; the page's featuresBottom as it
// was when the heading or the bullet picture is missing (nothing more is drawn then). The list
// ends at or above style.list_bottom: see FeaturesStyle. `not_kept` features with text follow
// those given (a data file's list past what it keeps): never drawn, counted in the log's line.
int32_t DrawFeatures(Page& page, const FeaturesStyle& style,
                     const std::vector<std::string>& features, size_t not_kept = 0);

struct LogoStyle {
  const char* file;  // in the program folder; nullptr: the layout has no logo
  const char* missing;
  int32_t x;
  int32_t y;
};

// The logo, unless the contact panel shows the agent's block where it would stand.
void DrawLogo(Page& page, const LogoStyle& style);

}  // namespace fm

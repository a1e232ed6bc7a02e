// The picture panels: the feature block (a heading, then one bullet and a wrapped text per
// feature) and the logo.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "surface/canvas.h"
#include "render/page.h"

namespace fm {

// How the feature block's heading is drawn.
enum class HeadingKind {
  kPicture,  // picture: the heading picture at its own size
  kBanner,   // banner: the listing's own heading text in capitals when it has one, else the
             // heading picture
};

// The banner: the listing's own heading text, drawn in capitals instead of the picture.
struct BannerStyle {
  std::string column;  // the listing column that holds it
  std::string face;    // bold
  int32_t points;
  Colour colour;
  int32_t x;  // at the heading's top
};

struct FeaturesStyle {
  HeadingKind heading_kind;
  std::string heading;          // heading picture of the feature block, in the program folder
  std::string missing_heading;  // its error-log line
  int32_t heading_x;
  int32_t heading_top;  // also where the banner stands
  BannerStyle banner;   // for HeadingKind::kBanner
  int32_t heading_gap;  // between the heading and the first feature line
  std::string arrow;    // the bullet before each feature
  std::string missing_arrow;
  int32_t bullet_x;      // the bullet's x, and where a feature's further lines start
  int32_t bullet_drop;   // the bullet sits this far below its line's top (at feature_points)
  double bullet_room;    // a feature's first line starts this many bullet widths right of it
  std::string feature_face;
  int32_t feature_points;
  Colour feature_colour;
  int32_t right_margin;  // feature texts end this far from the page's right edge
  // The list ends at or above this y (the photos below it); a list that would pass it is drawn
  // smaller, down to floor_points, and what still does not fit is left out.
  int32_t list_bottom;
  int32_t floor_points;
  // Where the list would squeeze the photos below it to half their height (0: it never does).
  // The list steps down in size to keep above it first; only at floor_points does it take the
  // room down to list_bottom, and a photo left under half its height is then not drawn.
  int32_t keeps_photos_above;
};

// Draws the feature block and gives the y below its last line; the page's featuresBottom as it
// was when the heading or the bullet picture is missing (nothing more is drawn then). The list
// ends at or above style.list_bottom: see FeaturesStyle. `not_kept` features with text follow
// those given (a data file's list past what it keeps): never drawn, counted in the log's line.
int32_t DrawFeatures(Page& page, const FeaturesStyle& style,
                     const std::vector<std::string>& features, size_t not_kept = 0);

struct LogoStyle {
  std::string file;  // in the program folder
  std::string missing;
  int32_t x;
  int32_t y;
};

// The logo, unless the contact panel shows the agent's block where it would stand.
void DrawLogo(Page& page, const LogoStyle& style);

}  // namespace fm

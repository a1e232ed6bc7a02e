// The page a panel draws on: the canvas with the size its background reports, where the feature
// list ended (layout 01's photos follow it), what the brochure prints of its listing (read before
// the drawing starts) and the request's options.
#pragma once

#include <cstdint>

#include "listing/listing_sheet.h"
#include "surface/canvas.h"
#include "render/draw_options.h"

namespace fm {

struct Page {
  Canvas& canvas;
  int32_t width;           // the background's size as the picture reports it, which for very
  int32_t height;          // large pictures may be one more than the bitmap
  int32_t featuresBottom;  // y below the feature list, once it is drawn
  const ListingSheet& sheet;  // the listing's values; its key names it in log lines
  const DrawOptions& options;
};

}  // namespace fm

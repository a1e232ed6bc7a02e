// The page a panel draws on: the canvas with the size its background reports, where the feature
// list ended (layout 01's photos follow it), the listing being drawn, the request's options and
// the rest of what the request gives a drawing (settings, catalog, web root).
#pragma once

#include <cstdint>

#include "render/draw_context.h"
#include "render/draw_options.h"
#include "surface/canvas.h"

namespace fm {

struct Page {
  Canvas& canvas;
  int32_t width;           // the background's size as the picture reports it, which for very
  int32_t height;          // large pictures may be one more than the bitmap
  int32_t featuresBottom;  // y below the feature list, once it is drawn
  int32_t xlid;            // the listing
  const DrawOptions& options;
  DrawContext& context;
};

}  // namespace fm

// What a drawing reads besides its listing and its layout: the request's settings, its catalog
// session and web root search (through src/listing), and its draw options. The request driver
// makes one for each request from the parts of its request context and hands it to the layout;
// the frame hands it to every panel on the page.
#pragma once

#include <cstdint>

#include "config/settings.h"
#include "listing/web_address.h"
#include "render/draw_options.h"

namespace fm {

struct DrawContext {
  const Settings& settings;
  CatalogSession& catalog;
  WebRootSearch& webRoot;
  DrawOptions options;
  // How long the QR panel waits for the PNG-to-BMP converter; tests shorten it.
  int32_t qrConverterSeconds = 60;
};

}  // namespace fm

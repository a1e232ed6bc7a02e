// Test support: the sheet a frame's drawing would read for a listing of the sample catalog, so
// that a test can draw one panel of a frame as the whole drawing does.
#pragma once

#include <cstdint>

#include "listing/listing_sheet.h"
#include "render/template_frame.h"

namespace fm {

// What the frame's layout and options read of `key`, features and photos included.
inline ListingSheet SheetFor(const TemplateFrame& frame, int32_t key) {
  return ReadListingSheet(ReadListingIdentity(key),
                          SheetRequestOf(frame.table(), frame.options, true, true));
}

}  // namespace fm

// Test support: the sheet a frame's drawing would read for a listing of the sample catalog, so
// that a test can draw one panel of a frame as the whole drawing does.
#pragma once

#include <cstdint>
#include <vector>

#include "base/run_error.h"
#include "listing/listing_sheet.h"
#include "render/template_frame.h"

namespace fm {

// What the frame's layout and options read of `key`, features and photos included, or only the
// parts `only` names. A listing number that cannot be read is left empty, so that a test of a
// panel's lookup on a broken catalog reaches that lookup.
inline ListingSheet SheetFor(const TemplateFrame& frame, int32_t key,
                             const std::vector<SheetPart>& only = {}) {
  ListingIdentity identity{key, ""};
  try {
    identity = ReadListingIdentity(key);
  } catch (const RunError&) {
  }
  SheetRequest request = SheetRequestOf(frame.table(), frame.options, true, true);
  if (!only.empty()) request.parts = only;
  return ReadListingSheet(identity, request);
}

}  // namespace fm

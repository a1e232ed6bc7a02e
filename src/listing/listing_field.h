// One column of a listing's row, as text: layout 02's banner reads its caption this way.
#pragma once

#include <cstdint>
#include <string>

#include "db/catalog_clock.h"

namespace fm {

// The value of `column` for the listing, or "" when it is Null, the listing has no row, or the
// lookup failed (logged in the catalog log). The column name goes into the SQL text itself, so
// anything but a plain identifier throws RunError 5; the callers pass constants of the program.
std::string ListingColumnText(CatalogSession& catalog, int32_t xlid, const std::string& column);

}  // namespace fm

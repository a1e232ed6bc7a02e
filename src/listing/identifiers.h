// The two identifiers of a listing: the integer key XLid, and the public listing number prop_id.
// Each call opens its own connection to the main catalog and closes it before returning.
#pragma once

#include <cstdint>
#include <string>

#include "db/catalog_clock.h"

namespace fm {

// The XLid of the listing whose prop_id equals `propId` (the catalog compares without regard to
// letter case), or -1: for the empty text (without touching the catalog), for a number that no
// listing has, and when the catalog cannot be reached or the lookup fails. The number reaches the
// catalog only as a parameter value. `catalogRead`, when given, is set to false when the catalog
// could not be opened or the lookup failed, so that -1 is not taken for a number no listing has.
int32_t XlidFromPropId(CatalogSession& catalog, const std::string& propId,
                       bool* catalogRead = nullptr);

// The prop_id of listing `xlid`, or the empty text when no listing has that key or its prop_id is
// NULL. A catalog that cannot be opened (its connection logs that) or a failing query throws
// fm::RunError, which the drawing's error handler logs.
std::string PropIdFromXlid(CatalogSession& catalog, int32_t xlid);

}  // namespace fm

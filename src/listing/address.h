// The listing's address as the layouts print it.
#pragma once

#include <cstdint>
#include <string>

#include "db/catalog_clock.h"

namespace fm {

// Street and unit ("12 Elm St 4B"), a blank between them only when both are there; a listing
// without a street still shows its unit. Empty when the listing has no row. A catalog failure
// throws RunError.
std::string StreetAddressText(CatalogSession& catalog, int32_t xlid);

// Street and unit, then ", " city ", " state " " and the ZIP code as five characters
// ("12 Elm St, Springfield, IL 62704"). A missing or blank part is left out with its separator
// ("12 Elm St, IL", "Springfield, IL 62704"); empty when the listing has no row or no part.
std::string FullAddressText(CatalogSession& catalog, int32_t xlid);

// The last five characters of "00000" + the code: short codes padded, long ones cut from the
// left (so "12345-6789" gives "-6789").
std::string ZipText(const std::string& zip);

}  // namespace fm

#include "listing/address.h"

#include "listing/catalog_read.h"
#include "listing/formatting.h"

namespace fm {

namespace {

// Two lookups, as the two layouts have always run them: the texts appear in log lines.
const char kStreetSql[] = "SELECT street_namenumber, unit_number FROM property WHERE XLid=?";
const char kFullAddressSql[] =
    "SELECT street_namenumber, unit_number, city, state, zip_code FROM property WHERE XLid=?";

std::string StreetOf(const FirstRow& row) {
  return JoinPresent({NullToEmpty(row["street_namenumber"]), NullToEmpty(row["unit_number"])}, " ");
}

}  // namespace

std::string ZipText(const std::string& zip) {
  const std::string padded = "00000" + zip;
  return padded.substr(padded.size() - 5);
}

std::string StreetAddressText(CatalogSession& catalog, int32_t xlid) {
  const FirstRow row = ReadFirstRow(catalog, kStreetSql, {ListingKey(xlid)});
  return row.found() ? StreetOf(row) : std::string();
}

std::string FullAddressText(CatalogSession& catalog, int32_t xlid) {
  const FirstRow row = ReadFirstRow(catalog, kFullAddressSql, {ListingKey(xlid)});
  if (!row.found()) return std::string();
  // A missing ZIP code is left out rather than printed as "00000".
  const std::string zip = NullToEmpty(row["zip_code"]);
  const std::string state_zip =
      JoinPresent({NullToEmpty(row["state"]), IsPresent(zip) ? ZipText(zip) : ""}, " ");
  return JoinPresent({StreetOf(row), NullToEmpty(row["city"]), state_zip}, ", ");
}

}  // namespace fm

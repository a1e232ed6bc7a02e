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
  std::string text = NullToEmpty(row["street_namenumber"]);
  if (!row["unit_number"].IsNull()) text += " " + row["unit_number"].Text();
  return text;
}

}  // namespace

std::string ZipText(const std::string& zip) {
  const std::string padded = "00000" + zip;
  return padded.substr(padded.size() - 5);
}

std::string StreetAddressText(int32_t xlid) {
  const FirstRow row = ReadFirstRow(kStreetSql, {ListingKey(xlid)});
  return row.found() ? StreetOf(row) : std::string();
}

std::string FullAddressText(int32_t xlid) {
  const FirstRow row = ReadFirstRow(kFullAddressSql, {ListingKey(xlid)});
  if (!row.found()) return std::string();
  return StreetOf(row) + ", " + NullToEmpty(row["city"]) + ", " + NullToEmpty(row["state"]) + " " +
         ZipText(NullToEmpty(row["zip_code"]));
}

}  // namespace fm

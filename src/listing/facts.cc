/*
 * Turns one property row into the display lines of a listing. ReadListingFacts fetches the row by
 * key and passes its columns to small helpers, each of which decides what to print when a value is
 * missing. No row leaves the result at its defaults with found false, so a caller has to test
 * found before it uses the lines.
 */
#include "listing/facts.h"

#include "base/text.h"
#include "listing/catalog_read.h"
#include "listing/format_thousands.h"
#include "listing/formatting.h"

namespace fm {

namespace {

const char kFactsSql[] = "SELECT * FROM property WHERE XLid=?";

// Garage codes come before carport codes: the first one found names the line.
struct GarageCaption {
  const char* code;
  const char* caption;
};
constexpr GarageCaption kGarageCaptions[] = {
    {"T07", "1 Car Garage"},  {"T08", "2 Car Garage"},  {"T09", "3 Car Garage"},
    {"T10", "4 Car Garage"},  {"T04", "1 Car Carport"}, {"T05", "2 Car Carport"},
    {"T06", "3 Car Carport"},
};

// The Null test comes first, so Number() is not called on a Null. Zero and negative sizes count as
// missing.
bool IsPositive(const DbValue& value) { return !value.IsNull() && value.Number() > 0; }

// Tests for Null, not for zero. The long word "Bedroom" is used only when there is no bath count
// to share the line: 3 and Null give "3Bedroom", 3 and 2 give "3Bed • 2Bath".
std::string RoomsText(const DbValue& bedrooms, const DbValue& baths) {
  if (bedrooms.IsNull()) return baths.IsNull() ? "" : baths.Text() + "Bath";
  if (baths.IsNull()) return bedrooms.Text() + "Bedroom";
  return bedrooms.Text() + "Bed \u2022 " + baths.Text() + "Bath";
}

std::string AreaText(const FirstRow& row) {
  if (IsPositive(row["living_square_footage"])) {
    return FormatThousands(row["living_square_footage"].Int64()) + " sq. ft.";
  }
  if (IsPositive(row["building_square_footage"])) {
    return FormatThousands(row["building_square_footage"].Int64()) + " sq. ft.";
  }
  if (IsPositive(row["lot_square_footage"])) {
    return FormatThousands(row["lot_square_footage"].Int64()) + " sq. ft. lot";
  }
  return "";
}

}  // namespace

ListingFacts ReadListingFacts(CatalogSession& catalog, int32_t xlid, bool withSaleOrRent) {
  const FirstRow row = ReadFirstRow(catalog, kFactsSql, {ListingKey(xlid)});
  ListingFacts facts;
  if (!row.found()) return facts;
  facts.found = true;
  // Read in the order the lines are printed, so that the first value that cannot be printed is
  // the one a failure names.
  const DbValue& price = row["sale_price"];
  if (!price.IsNull()) {
    facts.price = "$" + FormatThousands(price.Int64());
    if (withSaleOrRent) {
      const DbValue& for_rent = row["for_rent"];
      // Under a price, a Null flag becomes false rather than staying unset; unset means there was
      // no price or the flag was not asked for.
      facts.for_rent = !for_rent.IsNull() && for_rent.Bool();
    }
  }
  facts.place = JoinPresent({NullToEmpty(row["city"]), NullToEmpty(row["state"])}, ", ");
  facts.rooms = RoomsText(row["bedrooms"], row["baths_total"]);
  const std::string codes = NullToEmpty(row["feature_codes"]);
  for (const GarageCaption& g : kGarageCaptions) {
    // A substring match, so the separators in the list don't matter: "x,T07" names T07.
    if (ContainsNoCase(codes, g.code)) {
      facts.garage = g.caption;
      break;
    }
  }
  facts.area = AreaText(row);
  const std::string prop_id = NullToEmpty(row["prop_id"]);
  if (IsPresent(prop_id)) facts.number = "MLS#" + prop_id;
  return facts;
}

}  // namespace fm

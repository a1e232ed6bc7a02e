/*
 * Gathers what a drawing prints of a listing into one value, running the requested lookups in
 * order and stopping at the first that throws. The exception stays in the sheet beside a bit mask
 * of the parts that succeeded, and Need consults both when a part is about to be used. The key and
 * number are copied from the identity passed in.
 */
#include "listing/listing_sheet.h"

#include "config/settings.h"
#include "listing/address.h"
#include "listing/identifiers.h"
#include "listing/listing_field.h"
#include "listing/listing_paths.h"
#include "listing/web_address.h"

namespace fm {

namespace {

// The enum position picks the bit, kBanner giving 1 and kFacts 2, so the 32-bit mask has room for
// 32 parts.
uint32_t Bit(SheetPart part) { return uint32_t{1} << static_cast<unsigned>(part); }

void ReadPart(ListingSheet& sheet, SheetPart part, const SheetRequest& request) {
  const int32_t key = sheet.key;
  switch (part) {
    case SheetPart::kBanner:
      sheet.banner = ListingColumnText(key, request.banner_column);
      return;
    case SheetPart::kFacts:
      sheet.facts = ReadListingFacts(key, request.sale_or_rent);
      return;
    case SheetPart::kNetworkBlock:
      sheet.network = ReadNetworkBlock(key);
      return;
    case SheetPart::kWebAddress:
      sheet.web_address = WebAddressText(key, Config().SiteHost, request.network_alias);
      return;
    case SheetPart::kAgentDecision:
      sheet.shows_agent = ListingShowsAgent(key, request.choice);
      return;
    case SheetPart::kContactLine:
      sheet.contact_line = ContactLine01(key, request.choice);
      return;
    case SheetPart::kContactBlock:
      // Takes the flag as it stands: without an earlier kAgentDecision it is still false.
      sheet.contact = ReadContact02Variant(key, sheet.shows_agent);
      return;
    case SheetPart::kStreetAddress:
      sheet.street_address = StreetAddressText(key);
      return;
    case SheetPart::kFullAddress:
      sheet.full_address = FullAddressText(key);
      return;
    case SheetPart::kQrText:
      sheet.qr_text = PropertyUrl(key);
      return;
  }
}

}  // namespace

ListingIdentity ReadListingIdentity(int32_t key) { return {key, PropIdFromXlid(key)}; }

std::string ListingSheet::PhotoPath(int32_t n) const { return PhotoPathOf(photo_path_start, n); }

// Without a failure this returns quietly even for a part that was never requested.
void ListingSheet::Need(SheetPart part) const {
  if (failure && (parts_read & Bit(part)) == 0) std::rethrow_exception(failure);
}

ListingSheet ReadListingSheet(const ListingIdentity& identity, const SheetRequest& request) {
  ListingSheet sheet;
  sheet.key = identity.key;
  sheet.number = identity.number;
  if (request.photos) sheet.photo_path_start = PhotoPathStart(WebRoot(), sheet.key, sheet.number);
  for (SheetPart part : request.parts) {
    if (sheet.parts_read & Bit(part)) continue;  // each lookup once
    try {
      ReadPart(sheet, part, request);
    } catch (...) {
      sheet.failure = std::current_exception();
      break;
    }
    // Reached only on success. If the facts fail after the street address, only the street's bit
    // is set, so Need passes for the street and rethrows for the facts.
    sheet.parts_read |= Bit(part);
  }
  return sheet;
}

}  // namespace fm

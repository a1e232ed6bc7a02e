// Everything a brochure prints of its listing, read from the catalog once before the drawing
// starts: a plain value the panels receive, so that no panel asks the catalog for itself and
// each lookup runs once per brochure however many panels print its answer.
#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <vector>

#include "listing/contact.h"
#include "listing/facts.h"
#include "listing/network.h"

namespace fm {

// The listing's key and number: the first lookup of a drawing, as the brochure data file's
// folder depends on the number.
struct ListingIdentity {
  int32_t key = 0;
  std::string number;  // prop_id; "" when the listing has none or no row
};

// Reads the listing number of `key` (PropIdFromXlid). A catalog failure throws RunError.
ListingIdentity ReadListingIdentity(int32_t key);

// What a drawing may read of a listing beyond its identity, each by its own lookup (or, for the
// contact texts, lookups on one connection).
enum class SheetPart : uint8_t {
  kBanner,         // one listing column, layout 02's banner (SheetRequest::banner_column)
  kFacts,          // the facts column
  kNetworkBlock,   // the network's block at the foot of the page
  kWebAddress,     // the web address line (the network's alias unless the request hides it)
  kAgentDecision,  // whether the listing shows its agent (the request's choice counted)
  kContactLine,    // layout 01's contact line
  kContactBlock,   // layout 02's agent block or seller sentence; needs kAgentDecision first
  kStreetAddress,  // street and unit
  kFullAddress,    // street, unit, city, state and ZIP code
  kQrText,         // the public web address the QR code encodes
};

// What one drawing needs, in the order its panels need it: the lookups run in that order, so
// that a failing one ends the drawing at the same panel, after the same log lines, as when each
// panel read for itself.
struct SheetRequest {
  std::vector<SheetPart> parts;
  ContactChoice choice;       // the request's say in the contact variant
  std::string banner_column;  // kBanner: the listing column that holds the banner
  bool sale_or_rent = false;  // kFacts: the rent flag too (layout 02's "For Rent"/"For Sale")
  bool network_alias = true;  // kWebAddress: false when the request hides the network details
  bool photos = false;        // where the photos lie (no lookup: the number decides)
};

struct ListingSheet {
  int32_t key = 0;     // names the listing in log lines
  std::string number;  // the listing number as the catalog holds it
  std::string banner;  // "" when Null, missing or the lookup failed
  ListingFacts facts;
  NetworkBlock network;
  std::string web_address;  // "alias.example.com" or "www.example.com"
  bool shows_agent = false;
  std::string contact_line;  // layout 01
  Contact02 contact;         // layout 02
  std::string street_address;
  std::string full_address;
  std::string qr_text;           // the public web address the QR code encodes
  std::string photo_path_start;  // PhotoPathStart of the web root, key and number

  // Where photo `n` of the listing lies.
  std::string PhotoPath(int32_t n) const;

  // A lookup that failed while the sheet was read, with the parts read before it. The lookups
  // after a failed one are not run. A panel calls Need before it prints a part: for a part
  // that was not read for want of the catalog, Need throws the failure, so that the drawing ends
  // at that panel. A sheet made by hand has no failure, and Need never throws.
  std::exception_ptr failure;
  uint32_t parts_read = 0;
  void Need(SheetPart part) const;
};

// Reads what `request` asks for, in its order. Never throws for a lookup's failure (see
// ListingSheet::failure); reads Config() for the site host and the web root.
ListingSheet ReadListingSheet(const ListingIdentity& identity, const SheetRequest& request);

}  // namespace fm

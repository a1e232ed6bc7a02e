// The listing's network as layout 01 prints it: the block at the foot of the page and the web
// address line near the top.
#pragma once

#include <cstdint>
#include <string>

#include "db/catalog_clock.h"

namespace fm {

struct NetworkBlock {
  std::string phone;    // phone2 when set, else phone1, formatted; "" when neither
  std::string head;     // the address's first line, when it has several (CR LF apart)
  std::string rest;     // the rest of the address, or all of it
  std::string company;  // the company name
};

// The block of the listing's network ("KOVA" for a listing that names none). A network without
// a row, an address or phones still gets its block, with those parts empty; a part of only blanks
// is empty too. A catalog failure throws RunError.
NetworkBlock ReadNetworkBlock(CatalogSession& catalog, int32_t xlid);

// The web address the brochure names: the network's sub-domain of the public site when the
// listing's network has an alias ("alias.example.com", the alias in lower case), else
// "www." + siteHost. `withAlias` false (the network details hidden) always gives the latter. A
// failed alias lookup is logged in the catalog log and reads as no alias.
std::string WebAddressText(CatalogSession& catalog, int32_t xlid, const std::string& siteHost,
                           bool withAlias);

}  // namespace fm

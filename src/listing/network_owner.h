// The account name of the person who owns a listing's network, the contact of last resort before
// the listing's own contact columns.
#pragma once

#include <cstdint>
#include <string>

#include "db/catalog_clock.h"

namespace fm {

// The network_owner_username of the network_info row named by the listing's network, on a
// connection of its own. Empty when the listing, its network or an owner is missing (a Null
// owner reads as none). A catalog failure throws RunError.
std::string NetworkOwnerUsername(CatalogSession& catalog, int32_t xlid);

}  // namespace fm

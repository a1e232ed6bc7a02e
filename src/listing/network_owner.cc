/*
 * Looks up the owner's account name in one query that joins the listing to its network's row.
 */
#include "listing/network_owner.h"

#include "listing/catalog_read.h"
#include "listing/formatting.h"

namespace fm {
namespace {

const char kNetworkOwnerSql[] =
    "SELECT ni.network_owner_username FROM network_info ni INNER JOIN property p ON "
    "ni.network_name=p.network WHERE p.XLid=?";

}  // namespace

std::string NetworkOwnerUsername(CatalogSession& catalog, int32_t xlid) {
  const FirstRow row = ReadFirstRow(catalog, kNetworkOwnerSql, {ListingKey(xlid)});
  // The inner join yields no row when the listing or its network is missing; a Null owner does
  // yield one, hence the second check.
  return row.found() ? NullToEmpty(row[0]) : std::string();
}

}  // namespace fm

/*
 * Looks up the username owning a listing's network, using one query on a main-database connection
 * opened and closed within the call.
 */
#include "render/network_owner.h"

#include "db/connection.h"
#include "db/db_value.h"
#include "db/query.h"
#include "listing/formatting.h"

namespace fm {
namespace {

// The inner join drops a property whose network matches no network_info row, so that case looks
// the same as an unknown XLid.
const char kNetworkOwnerSql[] =
    "SELECT ni.network_owner_username FROM network_info ni INNER JOIN property p ON "
    "ni.network_name=p.network WHERE p.XLid=?";

}  // namespace

std::string NetworkOwnerUsername(int32_t xlid) {
  ConnectionHandle conn;
  OpenMainDatabase(conn, "KOVA", adModeRead);
  FirstRow row = QueryFirstRow(conn, kNetworkOwnerSql, {{adInteger, 0, DbValue(xlid)}});
  CloseConnection(conn);
  // No row gives an empty string, not an error.
  return row.found() ? NullToEmpty(row[0]) : std::string();
}

}  // namespace fm

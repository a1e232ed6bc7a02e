/*
 * Finds the network a listing belongs to and turns its catalog row into the printed block and web
 * address. The block takes two lookups, first the network's name and then the row under that name.
 * The web address instead joins both tables in one query, so the default network plays no part in
 * it.
 */
#include "listing/network.h"

#include "base/text.h"
#include "db/coercion.h"
#include "db/connection.h"
#include "db/query.h"
#include "listing/catalog_read.h"
#include "listing/formatting.h"

namespace fm {

namespace {

const char kListingNetworkSql[] =
    "SELECT network FROM property WHERE XLid=? AND network IS NOT NULL";
const char kNetworkInfoSql[] =
    "SELECT phone1, phone2, address, company FROM network_info WHERE network_name=?";
const char kNetworkAliasSql[] =
    "SELECT network_alias FROM network_coverage nc INNER JOIN property p ON "
    "nc.network_name=p.network WHERE network_alias IS NOT NULL AND XLid=?";

// The network shown for a listing that names none.
const char kDefaultNetwork[] = "KOVA";

// The query skips a Null network, so a listing without one and a missing listing both find no row
// and get the default.
std::string ListingNetwork(CatalogSession& catalog, int32_t xlid) {
  const FirstRow row = ReadFirstRow(catalog, kListingNetworkSql, {ListingKey(xlid)});
  return row.found() ? row["network"].Text() : kDefaultNetwork;
}

}  // namespace

NetworkBlock ReadNetworkBlock(CatalogSession& catalog, int32_t xlid) {
  const std::string network = ListingNetwork(catalog, xlid);
  const FirstRow row = ReadFirstRow(catalog, kNetworkInfoSql, {TextKey(network)});
  NetworkBlock block;
  if (!row.found()) return block;
  const DbValue& phone2 = row["phone2"];
  // The choice turns on Null alone: a phone2 that is blank but not Null still wins over phone1.
  block.phone = FormatPhone(phone2.IsNull() ? NullToEmpty(row["phone1"]) : phone2.Text());
  const std::string address = NullToEmpty(row["address"]);
  // Only the first CR LF splits. In "100 Commerce Dr\r\nSpringfield" it sits at 15, so the rest
  // starts at 17, past both characters; later breaks stay in the rest.
  const size_t crlf = address.find("\r\n");
  if (crlf == std::string::npos) {
    block.rest = address;
  } else {
    block.head = address.substr(0, crlf);
    block.rest = address.substr(crlf + 2);
  }
  block.company = NullToEmpty(row["company"]);
  // A part of only blanks is missing: the panel sets no bullet beside it.
  for (std::string* part : {&block.phone, &block.head, &block.rest, &block.company}) {
    if (!IsPresent(*part)) part->clear();
  }
  return block;
}

std::string WebAddressText(CatalogSession& catalog, int32_t xlid, const std::string& siteHost,
                           bool withAlias) {
  if (withAlias) {
    ConnectionHandle conn;
    OpenMainDatabase(catalog, conn, "KOVA", adModeRead);
    const std::string alias =
        NullToEmpty(dbSingleValue_Cmd1(conn, kNetworkAliasSql, ListingKey(xlid)));
    CloseConnection(conn);
    if (!alias.empty()) return LCase(alias) + "." + siteHost;
  }
  return "www." + siteHost;
}

}  // namespace fm

/*
 * Runs one-row catalog queries and builds the type, size and value triples they bind, which also
 * serve callers that hold their own connection.
 */
#include "listing/catalog_read.h"

#include <algorithm>
#include <limits>

#include "db/coercion.h"
#include "db/connection.h"

namespace fm {

FirstRow ReadFirstRow(CatalogSession& catalog, const std::string& sql,
                      std::initializer_list<ParamTriple> params) {
  // A throwing query skips CloseConnection, so the handle's scope must end the connection.
  ConnectionHandle conn;
  OpenMainDatabase(catalog, conn, "KOVA", adModeRead);
  FirstRow row = QueryFirstRow(conn, sql, params);
  CloseConnection(conn);
  return row;
}

ParamTriple ListingKey(int32_t xlid) { return {adInteger, 0, DbValue(xlid)}; }

ParamTriple TextKey(const std::string& text) {
  // A parameter's size is 16-bit; no catalog name comes near that length.
  const size_t size = std::clamp<size_t>(text.size(), 1, std::numeric_limits<int16_t>::max());
  // "KOVA" gets size 4, an empty text 1; the 32767 cap keeps the cast from turning negative.
  return {adVarChar + ParamNullableFlag, static_cast<int16_t>(size), DbValue(text)};
}

}  // namespace fm

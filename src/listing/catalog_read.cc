#include "listing/catalog_read.h"

#include "db/connection.h"

namespace fm {

FirstRow ReadFirstRow(const std::string& sql, std::initializer_list<ParamTriple> params) {
  ConnectionHandle conn;
  OpenMainDatabase(conn, "KOVA", adModeRead);
  FirstRow row = QueryFirstRow(conn, sql, params);
  CloseConnection(conn);
  return row;
}

ParamTriple ListingKey(int32_t xlid) { return {adInteger, 0, DbValue(xlid)}; }

}  // namespace fm

/*
 * Reads one named column of a listing as text, checking the name before a connection is opened,
 * because the name is spliced into the SQL while the key is bound as a parameter.
 */
#include "listing/listing_field.h"

#include "base/run_error.h"
#include "db/connection.h"
#include "db/query.h"
#include "listing/catalog_read.h"
#include "listing/formatting.h"

namespace fm {

namespace {

// ASCII letters, underscores and digits after the first character pass, up to 128 characters. A
// "]" is refused, so a name cannot close the brackets put around it.
bool IsPlainIdentifier(const std::string& name) {
  if (name.empty() || name.size() > 128) return false;
  for (size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
    const bool digit = c >= '0' && c <= '9';
    if (!letter && !(digit && i > 0)) return false;
  }
  return true;
}

// The Null filter makes a Null column answer like a missing row.
std::string ListingFieldSql(const std::string& column) {
  return "SELECT [" + column + "] FROM property WHERE [" + column + "] IS NOT NULL AND XLid=?";
}

}  // namespace

std::string ListingColumnText(CatalogSession& catalog, int32_t xlid, const std::string& column) {
  if (!IsPlainIdentifier(column)) {
    RaiseRunError(kErrInvalidCall);
  }
  ConnectionHandle conn;
  OpenMainDatabase(catalog, conn, "KOVA", adModeRead);
  // A failed query logs itself and answers Empty; no row answers ""; both read as no value.
  const DbValue value = dbSingleValue_Cmd1(conn, ListingFieldSql(column), ListingKey(xlid));
  CloseConnection(conn);
  return NullToEmpty(value);
}

}  // namespace fm

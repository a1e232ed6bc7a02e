/*
 * Looks up a listing's key from its public number and the number from its key, one parameterized
 * query each. The two differ in how they fail: XlidFromPropId catches a RunError from its query
 * and answers -1, while PropIdFromXlid lets it through to the caller.
 */
#include "listing/identifiers.h"

#include <limits>

#include "base/numeric.h"
#include "base/run_error.h"
#include "db/catalog_clock.h"
#include "db/connection.h"
#include "db/db_log.h"
#include "db/query.h"

namespace fm {

namespace {

constexpr const char* kXlidByPropIdSql = "SELECT XLid FROM property WHERE prop_id=?";
constexpr const char* kPropIdByXlidSql = "SELECT prop_id FROM property WHERE XLid=?";

}  // namespace

int32_t XlidFromPropId(CatalogSession& catalog, const std::string& propId, bool* catalogRead) {
  // Set before the early returns, so that an empty or overlong number counts as answered and not
  // as a failed read.
  if (catalogRead) *catalogRead = true;
  if (propId.empty()) return -1;
  // A parameter's size is 16-bit; no listing number comes near that length.
  if (propId.size() > static_cast<size_t>(std::numeric_limits<int16_t>::max())) return -1;
  ConnectionHandle conn;
  OpenMainDatabase(catalog, conn, "KOVA", adModeRead);
  if (!conn) {  // OpenDatabase has logged it
    if (catalogRead) *catalogRead = false;
    return -1;
  }
  int32_t result = -1;
  try {
    CommandHandle cmd;
    NewCommand(cmd);
    cmd->CommandText = kXlidByPropIdSql;
    // The length check above keeps this cast to 16 bits from changing the size.
    AddCmdParameter(*cmd, adVarChar, static_cast<int16_t>(propId.size()), DbValue(propId));
    cmd->ActiveConnection = conn.get();
    RecordsetHandle rs = cmd->Execute(-1);
    // Takes the first row; with no row, result keeps its -1.
    if (!rs->Eof()) result = rs->Fields().Item(0).Value.Int32();
    CloseRecordset(rs);
    ReleaseCommand(cmd);
    CloseConnection(conn);
  } catch (const RunError& e) {
    // A lookup that spent the request's catalog time writes the one line that says so: no later
    // lookup of the request does.
    if (e.number() == kCatalogTimeoutNumber)
      LogDbError(IntText(e.number()) + ":" + e.description() + "\t" + kXlidByPropIdSql + "\t" +
                 propId);
    if (catalogRead) *catalogRead = false;
    result = -1;
  }
  return result;
}

// Does not test the connection after opening it: a failure has to leave as an exception, since an
// empty result already means no row or a NULL number.
std::string PropIdFromXlid(CatalogSession& catalog, int32_t xlid) {
  CommandHandle cmd;
  NewCommand(cmd);
  cmd->CommandText = kPropIdByXlidSql;
  AddCmdParameter(*cmd, adInteger, 0, DbValue(xlid));
  ConnectionHandle conn;
  OpenMainDatabase(catalog, conn, "KOVA", adModeRead);
  cmd->ActiveConnection = conn.get();
  RecordsetHandle rs = cmd->Execute(-1);
  std::string result;
  if (!rs->Eof()) {
    const DbValue& v = rs->Fields().Item(0).Value;
    // The text is copied into result while the recordset is still open.
    result = v.IsNull() ? "" : v.Text();
  }
  CloseRecordset(rs);
  CloseConnection(conn);
  ReleaseCommand(cmd);
  return result;
}

}  // namespace fm

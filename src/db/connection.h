// Connections with a bounded retry, and the forgiving close and release routines. Each lookup
// opens its own connection with OpenMainDatabase and gives it back with CloseConnection; the
// provider pools the driver connections, so this costs almost nothing after the first.
//
// Handles own their object; an empty handle is nullptr. A handle that leaves scope without its
// close routine is still closed (RAII), so an exception never leaks a connection.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "db/provider.h"

namespace fm {

using ConnectionHandle = std::unique_ptr<Connection>;
using RecordsetHandle = std::unique_ptr<Recordset>;
using CommandHandle = std::unique_ptr<Command>;

// "Provider=SQLOLEDB;Server=<server>;Database=<catalog>;[Uid=<user>;][Pwd=<password>;]", an
// empty server standing for ".\sqlexpress". Holds the password: never log it.
std::string ConnectionString(const std::string& catalog, const std::string& server,
                             const std::string& user, const std::string& password);

// OpenDatabase with the session's DbServer, DbUser and DbPassword settings.
void OpenMainDatabase(CatalogSession& session, ConnectionHandle& conn, const std::string& catalog,
                      int32_t mode);

// Up to the session's retry.attempts (100), retry.pause_milliseconds (200 ms) apart (a pause also
// after the last failed one). On return `conn`
// holds an open connection, or is empty after one database log line
// "DATABASE failed to OPEN [<catalog>] (<number>:<description>)".
// The attempts and the pauses between them count against the session's catalog time.
void OpenDatabase(CatalogSession& session, ConnectionHandle& conn, const std::string& catalog,
                  int32_t mode, const std::string& server, const std::string& user,
                  const std::string& password);

// Closes (when open) and empties the handle; errors of Close reach the caller.
void CloseConnection(ConnectionHandle& conn);

void NewRecordset(RecordsetHandle& rs);
// Closes and empties; never fails. A pending edit is logged ("RECORDSET failed to CLOSE (...)"),
// saved with UpdateRecordset, and the close tried once more.
void CloseRecordset(RecordsetHandle& rs);
// Saves a pending edit with the bounded retry; true when saved or nothing was pending.
bool UpdateRecordset(RecordsetHandle& rs);

// A text command, prepared, with a 180-second timeout.
void NewCommand(CommandHandle& cmd);
// Clears the parameters, drops the connection and empties the handle.
void ReleaseCommand(CommandHandle& cmd);
void ClearCmdParameters(Command& cmd);

}  // namespace fm

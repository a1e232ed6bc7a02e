// Internal to src/db: the idle driver connections of this process, by ODBC connection string, so
// that the open-per-lookup pattern pays the driver's connect once. A SQLite connection is given
// out again only while its catalog file is the one it opened, unchanged since (device, inode,
// size and modification time); a server connection only while the
// driver does not know it dead.
#pragma once

#include <sql.h>
#include <sys/types.h>

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "base/files.h"

namespace fm {

// A CGI process is single-threaded; the lock only keeps the pool sound if a caller ever adds a
// thread.
class ConnectionPool {
 public:
  ~ConnectionPool() { DropAll(); }

  // An idle connection for `key` that is still usable (for SQLite, `file` must still be the file
  // it opened), or SQL_NULL_HDBC. Unusable ones met on the way are disconnected.
  SQLHDBC Take(const std::string& key, bool sqlite, const std::string& file);
  // Keeps `dbc` for the next Take of `key`, or disconnects it when enough are idle already.
  void Give(const std::string& key, SQLHDBC dbc, const FileIdentity& file);
  // Disconnects every idle connection.
  void DropAll();

 private:
  struct Pooled {
    SQLHDBC dbc = SQL_NULL_HDBC;
    FileIdentity file;  // SQLite: the catalog file it has open
  };
  static bool Usable(const Pooled& pc, bool sqlite, const std::string& file);

  std::mutex mu_;
  std::map<std::string, std::vector<Pooled>> idle_;
};

// The process's pool; never destroyed, as drivers may already be unloaded at exit.
ConnectionPool& ThePool();

}  // namespace fm

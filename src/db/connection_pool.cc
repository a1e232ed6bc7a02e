#include "db/connection_pool.h"

#include <sqlext.h>
#include <sys/stat.h>

namespace fm {

namespace {

constexpr size_t kMaxIdlePerKey = 4;

void Disconnect(SQLHDBC dbc) {
  SQLDisconnect(dbc);
  SQLFreeHandle(SQL_HANDLE_DBC, dbc);
}

}  // namespace

SQLHDBC ConnectionPool::Take(const std::string& key, bool sqlite, const std::string& file) {
  std::lock_guard<std::mutex> lock(mu_);
  auto it = idle_.find(key);
  if (it == idle_.end()) return SQL_NULL_HDBC;
  while (!it->second.empty()) {
    Pooled pc = it->second.back();
    it->second.pop_back();
    if (Usable(pc, sqlite, file)) return pc.dbc;
    Disconnect(pc.dbc);
  }
  return SQL_NULL_HDBC;
}

void ConnectionPool::Give(const std::string& key, SQLHDBC dbc, const FileIdentity& file) {
  std::lock_guard<std::mutex> lock(mu_);
  auto& list = idle_[key];
  if (list.size() >= kMaxIdlePerKey) {
    Disconnect(dbc);
    return;
  }
  list.push_back(Pooled{dbc, file});
}

void ConnectionPool::DropAll() {
  std::lock_guard<std::mutex> lock(mu_);
  for (auto& [key, list] : idle_)
    for (auto& pc : list) Disconnect(pc.dbc);
  idle_.clear();
}

bool ConnectionPool::Usable(const Pooled& pc, bool sqlite, const std::string& file) {
  if (sqlite) {
    // A catalog file replaced or removed since the connect must not be read through the old
    // open file; one written over in place is opened afresh too, so that a long-lived worker
    // never answers from what the driver may still hold of the earlier file.
    FileIdentity now;
    return IdentityOf(file, &now) && now == pc.file;
  }
  SQLUINTEGER dead = SQL_CD_FALSE;
  SQLRETURN rc = SQLGetConnectAttr(pc.dbc, SQL_ATTR_CONNECTION_DEAD, &dead, 0, nullptr);
  return SQL_SUCCEEDED(rc) && dead != SQL_CD_TRUE;
}

ConnectionPool& ThePool() {
  static ConnectionPool* pool = new ConnectionPool;
  return *pool;
}

}  // namespace fm

// Internal to src/db: the columns of a statement's result read into fields, each value as the
// DbValue its column type gives (money as currency, decimals as decimal, dates as dates, texts as
// UTF-8: SQLite stores it, and SQL Server's texts arrive in it through the driver's client
// charset).
#pragma once

#include <vector>

#include "db/odbc_env.h"
#include "db/provider.h"

namespace fm {

// The fields of an executed statement's first row, named and in the order of the SELECT list.
// Each value can be read once per row, so they are all read now; `eof` is set when there is no
// row (the fields then have names and no values).
std::vector<Field> ReadFirstRow(const Statement& st, bool sqlite, bool* eof);

}  // namespace fm

// The program's SQL is written for SQL Server; the few T-SQL forms it uses are rewritten for the
// SQLite catalog before a statement runs there.
#pragma once

#include <string>
#include <string_view>

namespace fm {

// The SQLite form of a T-SQL text: "SELECT TOP n ..." becomes "SELECT ... LIMIT n" and a table's
// "(NOLOCK)" hint is dropped; nothing else changes.
std::string SqliteDialect(std::string_view sql);

}  // namespace fm

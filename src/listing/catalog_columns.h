// The tables and columns of the catalog that the listing lookups read, in one list: what a
// catalog must hold for every panel to find its values (the check of a site's set-up reads it).
#pragma once

#include <vector>

namespace fm {

struct CatalogTable {
  const char* name;
  std::vector<const char*> columns;
};

// Every table the lookups name and every column they read of it, the facts panel's
// "SELECT *" included (the columns it reads by name).
const std::vector<CatalogTable>& CatalogColumnsRead();

}  // namespace fm

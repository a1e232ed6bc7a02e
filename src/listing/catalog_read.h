// One lookup on the catalog: a connection of its own is opened, one query run and the connection
// closed again, as every lookup of the program does (no connection is held between lookups).
#pragma once

#include <initializer_list>
#include <string>

#include "db/catalog_clock.h"
#include "db/query.h"

namespace fm {

// The first row of `sql` with `params`. A failure (the catalog cannot be opened, the query is
// refused) throws RunError, which ends the drawing; the connection is closed either way.
FirstRow ReadFirstRow(CatalogSession& catalog, const std::string& sql,
                      std::initializer_list<ParamTriple> params);

// The one parameter of most lookups: the listing key as an integer.
ParamTriple ListingKey(int32_t xlid);

// A text to match a column against: its size follows the value, so that a long name is bound
// whole (a fixed size cut it and matched nothing); an empty text is bound as Null and matches
// no row.
ParamTriple TextKey(const std::string& text);

}  // namespace fm

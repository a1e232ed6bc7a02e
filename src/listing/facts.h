// The lines of the listing facts column, formatted as both layouts print them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "db/catalog_clock.h"

namespace fm {

struct ListingFacts {
  bool found = false;                // false: the listing has no row, and nothing is printed
  std::optional<std::string> price;  // "$1,234,567"; none without a sale price
  std::optional<bool> for_rent;      // read only when asked for, and only under a price
  std::string place;                 // "Springfield, IL", "Springfield", "IL" or ""
  std::string rooms;                 // "3Bed • 2Bath", "3Bedroom", "2Bath" or ""
  std::string garage;                // the first garage, then carport caption its codes name
  std::string area;    // "2,400 sq. ft." (living, else building) or "9,000 sq. ft. lot"
  std::string number;  // "MLS#A123"; "" for a blank listing number
};

// The facts of `xlid`. `withSaleOrRent` asks for the rent flag (layout 02 prints "For Rent" or
// "For Sale" under the price). A catalog failure, or a number too large for its line, throws
// RunError.
ListingFacts ReadListingFacts(CatalogSession& catalog, int32_t xlid, bool withSaleOrRent);

}  // namespace fm

// Whole numbers with comma thousands separators, as the price and area lines show them.
#pragma once

#include <cstdint>
#include <string>

namespace fm {

// 0 gives "0", 999 "999", 1000 "1,000", 1234567 "1,234,567". A negative number is grouped by
// its digits and keeps its sign in front: -1234 gives "-1,234". Prices and areas pass 32 bits
// in currencies of many digits (a house costs billions of dong or rupiah).
std::string FormatThousands(int64_t value);

}  // namespace fm

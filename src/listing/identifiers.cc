#include "listing/identifiers.h"

namespace fm {

// Placeholder bodies until the catalog provider lands; they answer "no listing".
int32_t XlidFromPropId(const std::string& propId) { return -1; }

std::string PropIdFromXlid(int32_t xlid) { return ""; }

}  // namespace fm

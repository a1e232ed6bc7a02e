/*
 * Builds folder and photo paths by joining text alone, without looking at the disk; the roots
 * passed in must already end in a separator, since none is added after them.
 */
#include "listing/listing_paths.h"

#include "base/numeric.h"
#include "base/text.h"

namespace fm {

bool IsSampleListing(const std::string& number) { return ContainsNoCase(number, "SAMPLE"); }

// Cuts the decimal text rather than taking a remainder, so a zero survives: 98705 gives "05".
std::string KeyGroupFolder(int32_t key) {
  const std::string id = IntText(key);
  return id.size() > 2 ? id.substr(id.size() - 2) : id;
}

std::string BrochureDataFolder(const std::string& docPath, int32_t key, const std::string& number) {
  if (IsSampleListing(number)) return docPath + "property/" + kSampleDataFolder + "/";
  return docPath + "property/" + KeyGroupFolder(key) + "/" + IntText(key) + "/";
}

std::string PhotoPathStart(const std::string& webRoot, int32_t key, const std::string& number) {
  if (IsSampleListing(number)) return webRoot + "photo/SAMPLE-";
  return webRoot + "photo/" + KeyGroupFolder(key) + "/" + IntText(key) + "-";
}

std::string PhotoPathOf(const std::string& start, int32_t photo) {
  return start + IntText(photo) + ".jpg";
}

}  // namespace fm

#include "listing/web_address.h"

#include <dirent.h>

#include <vector>

#include "base/files.h"
#include "base/numeric.h"
#include "base/text.h"
#include "db/coercion.h"
#include "db/connection.h"
#include "db/query.h"
#include "listing/formatting.h"
#include "listing/identifiers.h"
#include "listing/listing_paths.h"

namespace fm {

namespace {

constexpr const char* kAddressSql =
    "SELECT state,city,zip_code,street_number,street_name,street_suffix,unit_number FROM property "
    "(NOLOCK) WHERE XLid=?";
const char* const kWebRootCandidates[] = {"/var/www/KOVA/wwwroot/", "/srv/www/KOVA/wwwroot/",
                                          "/var/www/html/"};

bool HoldsOrdinaryFile(const std::string& folder) {
  DIR* dir = opendir(folder.c_str());
  if (!dir) return false;
  bool found = false;
  while (dirent* entry = readdir(dir)) {
    if (IsOrdinaryFile(folder + entry->d_name)) {
      found = true;
      break;
    }
  }
  closedir(dir);
  return found;
}

std::string WithSlash(std::string folder) {
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder;
}

}  // namespace

const std::string& WebRootSearch::Path() {
  std::string& root = found_;
  if (!root.empty()) return root;
  // A site that names its web root means that folder, whatever it holds at its top (often only
  // photo/); the guessed defaults must show they are a web root by holding a page.
  if (!setting_.empty()) {
    const std::string configured = WithSlash(setting_);
    if (FolderExists(configured)) root = configured;
    return root;
  }
  for (const char* c : kWebRootCandidates) {
    if (HoldsOrdinaryFile(c)) {
      root = c;
      break;
    }
  }
  return root;
}

std::string PropertyUrl(CatalogSession& catalog, const std::string& siteHost, int32_t xlid) {
  ConnectionHandle conn;
  OpenMainDatabase(catalog, conn, "KOVA", adModeRead);
  std::vector<DbValue> fields =
      dbMultiValueSingleRecord_Cmd1(conn, kAddressSql, ParamTriple{adInteger, 0, DbValue(xlid)});
  CloseConnection(conn);
  if (fields.empty()) return "http://www." + siteHost + "/property/" + IntText(xlid) + ".htm";
  // A postal code too large for 32 bits is no postal code; it must not cost the brochure.
  const int32_t zip = ToInt32(ParseNumber(fields[2])).value_or(0);
  return ListingSlugUrl(siteHost, xlid, NullToEmpty(fields[0]), NullToEmpty(fields[1]), zip,
                        NullToEmpty(fields[3]), NullToEmpty(fields[4]), NullToEmpty(fields[5]),
                        NullToEmpty(fields[6]));
}

std::string ListingSlugUrl(const std::string& siteHost, int32_t xlid, const std::string& state,
                           const std::string& city, int32_t zip, const std::string& streetNumber,
                           const std::string& streetName, const std::string& streetSuffix,
                           const std::string& unit) {
  const std::string unit_part = IsBlank(DbValue(unit)) ? "" : "unit " + unit;
  std::string slug = SlugChars(streetNumber) + "-" + SlugChars(streetName) + "-" +
                     SlugChars(streetSuffix) + "-" + SlugChars(unit_part) + "-" + SlugChars(city) +
                     "-" + SlugChars(state);
  slug = ReplaceAll(LCase(slug), " ", "-");
  std::string path = "/properties/" + slug + "-" + FormatZip(zip) + "_" + IntText(xlid) + ".htm";
  // Only the path is tidied: a host name may hold "--" of its own (xn-- labels).
  while (path.find("--") != std::string::npos) path = ReplaceAll(path, "--", "-");
  return "http://www." + siteHost + path;
}

}  // namespace fm

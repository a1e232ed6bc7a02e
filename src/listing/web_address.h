// Where a listing's photos lie under the web server's folder tree, and its public web address
// (the one the QR codes encode), with a readable slug built from the street address.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "db/catalog_clock.h"

namespace fm {

// The web server's folder of one request, ending in "/": the "web root" setting when set, used as
// written when it is a folder that exists (whatever it holds), else the first of
// /var/www/KOVA/wwwroot/, /srv/www/KOVA/wwwroot/ and /var/www/html/ that directly holds at least
// one ordinary file. Each request makes its own, so that a long-lived worker sees a folder made
// or removed since an earlier request, as a CGI process does.
class WebRootSearch {
 public:
  explicit WebRootSearch(std::string setting) : setting_(std::move(setting)) {}
  // The folder, or "" when none qualifies; found once, searched again on each call until found.
  const std::string& Path();

 private:
  std::string setting_;
  std::string found_;
};

// "http://www." + siteHost + "/properties/<slug>-<zip>_<XLid>.htm" from the listing's address
// columns, or "http://www." + siteHost + "/property/<XLid>.htm" when the listing has no row or the
// catalog fails (the query logs that). Never throws for catalog failures.
std::string PropertyUrl(CatalogSession& catalog, const std::string& siteHost, int32_t xlid);

// The long form of the address from its parts: the slug joins the letters, digits and spaces of
// street number, street name, street suffix, "unit " + unit (when the unit is not empty), city and
// state with "-", in lower case, spaces turned to "-", and runs of "-" in the path made single.
std::string ListingSlugUrl(const std::string& siteHost, int32_t xlid, const std::string& state,
                           const std::string& city, int32_t zip, const std::string& streetNumber,
                           const std::string& streetName, const std::string& streetSuffix,
                           const std::string& unit);

}  // namespace fm

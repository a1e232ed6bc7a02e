// Where a listing's photos lie under the web server's folder tree, and its public web address
// (the one the QR codes encode), with a readable slug built from the street address.
#pragma once

#include <cstdint>
#include <string>

namespace fm {

// The web server's folder, ending in "/": Config().WebRoot when set, used as written when it is a
// folder that exists (whatever it holds), else the first of /var/www/KOVA/wwwroot/,
// /srv/www/KOVA/wwwroot/ and /var/www/html/ that directly holds at least one ordinary file. ""
// when none qualifies; found once per process, searched again on each call until found.
std::string WebRoot();

// WebRoot() + "photo/" + the last two digits of the XLid + "/" + XLid + "-" + n + ".jpg"; a sample
// listing (prop_id containing "SAMPLE", any case) gives WebRoot() + "photo/SAMPLE-" + n + ".jpg".
// Looks the prop_id up (PropIdFromXlid), so a failing catalog throws fm::RunError.
std::string PhotoPath(int32_t xlid, int32_t photo);

// "http://www." + SiteHost + "/properties/<slug>-<zip>_<XLid>.htm" from the listing's address
// columns, or "http://www." + SiteHost + "/property/<XLid>.htm" when the listing has no row or the
// catalog fails (the query logs that). Never throws for catalog failures.
std::string PropertyUrl(int32_t xlid);

// The long form of the address from its parts: the slug joins the letters, digits and spaces of
// street number, street name, street suffix, "unit " + unit (when the unit is not empty), city and
// state with "-", in lower case, spaces turned to "-", and runs of "-" in the path made single.
std::string ListingSlugUrl(int32_t xlid, const std::string& state, const std::string& city,
                           int32_t zip, const std::string& streetNumber,
                           const std::string& streetName, const std::string& streetSuffix,
                           const std::string& unit);

// Forgets the web root found so far: a request of a long-lived worker looks for it afresh, as a
// CGI process does, so that a folder made or removed since is seen.
void ForgetWebRoot();

}  // namespace fm

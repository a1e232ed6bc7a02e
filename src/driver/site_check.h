// "flyermill check": everything about a site's set-up that can be found without a request, one
// line per problem on standard output, each saying what to do.
#pragma once

namespace fm {

// Reads the settings and checks them, the folders, the catalog, the layout pictures, the fonts
// and the QR road for the user running it. Returns 0 when nothing is wrong, 1 when something
// is, 2 when the settings file cannot be used. The program folder and name must be set first
// (SetLogPlace). It writes neither log.
int RunSiteCheck();

}  // namespace fm

// The time one request spends waiting for its catalog, held against the "db timeout" setting.
// Connection attempts, the pauses between them and statements all draw on the same allowance, so
// a catalog that is stalled, locked or unreachable costs a request at most that long in all.
#pragma once

#include <cstdint>

#include "base/run_error.h"

namespace fm {

// The number of a wait that ran out of time, as the catalog drivers report a time-out.
constexpr int32_t kCatalogTimeoutNumber = -2147217871;

// Starts a request's allowance afresh (a CGI process serves one request; a long-lived worker
// calls it for each).
void ResetCatalogClock();

// Seconds of the allowance still left; zero or less once it is spent.
double CatalogSecondsLeft();

// A wait for the catalog: its time counts against the allowance while it lasts. Waits inside
// another wait count once.
class CatalogWait {
 public:
  CatalogWait();
  ~CatalogWait();
  CatalogWait(const CatalogWait&) = delete;
  CatalogWait& operator=(const CatalogWait&) = delete;
};

// The failure of a lookup that found the request's catalog time spent; `last`, when given, is the
// error of the last attempt, which the text carries on for the site to act on.
RunError CatalogTimeoutError(const RunError* last);

// True the first time it is asked in a request, by a lookup that found the allowance spent (or
// the catalog impossible to open at all): the one log line that says so is written then, and not
// again for each later lookup.
bool TakeCatalogTimeoutReport();

}  // namespace fm

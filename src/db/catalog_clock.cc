#include "db/catalog_clock.h"

#include <chrono>

#include "base/numeric.h"
#include "config/settings.h"

namespace fm {

namespace {

using SteadyClock = std::chrono::steady_clock;

struct Clock {
  SteadyClock::duration spent{};  // by the waits that have ended
  SteadyClock::time_point since;  // start of the wait under way, when depth > 0
  int depth = 0;
  bool reported = false;
};

Clock& TheClock() {
  static Clock clock;
  return clock;
}

}  // namespace

void ResetCatalogClock() { TheClock() = Clock{}; }

double CatalogSecondsLeft() {
  const Clock& c = TheClock();
  SteadyClock::duration spent = c.spent;
  if (c.depth > 0) spent += SteadyClock::now() - c.since;
  return Config().DbTimeoutSeconds - std::chrono::duration<double>(spent).count();
}

CatalogWait::CatalogWait() {
  Clock& c = TheClock();
  if (c.depth++ == 0) c.since = SteadyClock::now();
}

CatalogWait::~CatalogWait() {
  Clock& c = TheClock();
  if (--c.depth == 0) c.spent += SteadyClock::now() - c.since;
}

RunError CatalogTimeoutError(const RunError* last) {
  std::string text = "Timeout expired: the catalog has had the " +
                     NumberText(Config().DbTimeoutSeconds) +
                     " s this request may wait for it (db timeout)";
  if (last != nullptr)
    text += "; last error " + IntText(last->number()) + ":" + last->description();
  return RunError(kCatalogTimeoutNumber, text);
}

bool TakeCatalogTimeoutReport() {
  Clock& c = TheClock();
  if (c.reported) return false;
  c.reported = true;
  return true;
}

}  // namespace fm

// A request's catalog: the settings the catalog code reads, and the time the request spends
// waiting for its catalog, held against the "db timeout" setting. Connection attempts, the pauses
// between them and statements all draw on the same allowance, so a catalog that is stalled,
// locked or unreachable costs a request at most that long in all.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

#include "base/run_error.h"
#include "config/settings.h"

namespace fm {

// The number of a wait that ran out of time, as the catalog drivers report a time-out.
constexpr int32_t kCatalogTimeoutNumber = -2147217871;

// One per request (a CGI process serves one; a long-lived worker and the command line make one
// for each request or brochure): the driver makes it with the request's settings, which must
// outlive it, and every catalog lookup of the request is given it. A connection keeps the
// session it was opened for.
class CatalogSession {
 public:
  explicit CatalogSession(const Settings& settings) : settings_(&settings) {}
  CatalogSession(const CatalogSession&) = delete;
  CatalogSession& operator=(const CatalogSession&) = delete;

  const Settings& settings() const { return *settings_; }
  // True when "db provider" selects the SQLite driver.
  bool sqlite() const;

  // Seconds of the allowance still left; zero or less once it is spent.
  double SecondsLeft() const;

  // The failure of a lookup that found the catalog time spent; `last`, when given, is the error
  // of the last attempt, which the text carries on for the site to act on.
  RunError TimeoutError(const RunError* last) const;

  // True the first time it is asked, by a lookup that found the allowance spent (or the catalog
  // impossible to open at all): the one log line that says so is written then, and not again
  // for each later lookup.
  bool TakeTimeoutReport();

  // How often an open (and the save of an edit) is tried, and the pause after each failed try:
  // 100 attempts 200 ms apart, always within the allowance. Tests make them fewer and shorter.
  struct Retry {
    int attempts = 100;
    int pause_milliseconds = 200;
  };
  Retry retry;
  // Called before each attempt of an open with its number in that open (from 1); tests change
  // the catalog between attempts with it.
  std::function<void(int attempt)> before_open_attempt;
  // The open attempts made in this session so far.
  int64_t open_attempts() const { return open_attempts_; }

 private:
  friend void CountOpenAttempt(CatalogSession& session, int attempt);
  friend class CatalogWait;
  using SteadyClock = std::chrono::steady_clock;
  const Settings* settings_;
  SteadyClock::duration spent_{};  // by the waits that have ended
  SteadyClock::time_point since_;  // start of the wait under way, when depth_ > 0
  int depth_ = 0;
  bool reported_ = false;
  int64_t open_attempts_ = 0;
};

// Counts an open attempt of the session, the `attempt`th of its open, and calls
// before_open_attempt with that number.
void CountOpenAttempt(CatalogSession& session, int attempt);

// A wait for the catalog: its time counts against the session's allowance while it lasts. Waits
// inside another wait count once.
class CatalogWait {
 public:
  explicit CatalogWait(CatalogSession& session);
  ~CatalogWait();
  CatalogWait(const CatalogWait&) = delete;
  CatalogWait& operator=(const CatalogWait&) = delete;

 private:
  CatalogSession& session_;
};

}  // namespace fm

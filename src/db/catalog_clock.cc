/*
 * Keeps the clock behind a request's catalog allowance. The outermost CatalogWait stamps since_
 * and, when it ends, adds its length to spent_; SecondsLeft adds the wait still running to that
 * sum, so it can be asked inside a wait or between waits. TimeoutError only builds the error and
 * leaves the throwing to its caller.
 */
#include "db/catalog_clock.h"

#include "base/numeric.h"
#include "db/connection_string.h"

namespace fm {

bool CatalogSession::sqlite() const { return IsSqliteProvider(settings_->DbProvider); }

double CatalogSession::SecondsLeft() const {
  SteadyClock::duration spent = spent_;
  if (depth_ > 0) spent += SteadyClock::now() - since_;
  return settings_->DbTimeoutSeconds - std::chrono::duration<double>(spent).count();
}

RunError CatalogSession::TimeoutError(const RunError* last) const {
  std::string text = "Timeout expired: the catalog has had the " +
                     NumberText(settings_->DbTimeoutSeconds) +
                     " s this request may wait for it (db timeout)";
  if (last != nullptr)
    text += "; last error " + IntText(last->number()) + ":" + last->description();
  return RunError(kCatalogTimeoutNumber, text);
}

bool CatalogSession::TakeTimeoutReport() {
  if (reported_) return false;
  reported_ = true;
  return true;
}

void CountOpenAttempt(CatalogSession& session, int attempt) {
  ++session.open_attempts_;
  if (session.before_open_attempt) session.before_open_attempt(attempt);
}

CatalogWait::CatalogWait(CatalogSession& session) : session_(session) {
  // A nested wait must leave since_ alone, or the outer wait's time so far would be lost.
  if (session_.depth_++ == 0) session_.since_ = CatalogSession::SteadyClock::now();
}

CatalogWait::~CatalogWait() {
  if (--session_.depth_ == 0)
    session_.spent_ += CatalogSession::SteadyClock::now() - session_.since_;
}

}  // namespace fm

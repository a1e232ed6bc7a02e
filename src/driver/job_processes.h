// The command line's brochures drawn several at a time. Drawing keeps process-wide state (the
// settings, the log's context, the catalog's clock), so the brochures are drawn by worker
// processes forked after start-up, each drawing whole brochures handed to it one at a time,
// while this process hands them out, collects what each gave and passes on its log copies.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace fm {

struct JobResult {
  bool made = false;
  std::string file;  // the full-size brochure, when saved
};

struct JobHandlers {
  // Draws job `index`; in a worker process when there are several at a time.
  std::function<JobResult(size_t index)> draw;
  // In this process: job `index` has been handed out, and later what it gave.
  std::function<void(size_t index)> started;
  std::function<void(size_t index, const JobResult& result)> finished;
};

// Draws jobs 0 to count - 1, `at_once` at a time (in this process when that is 1, or when there
// is only one job). SIGINT and SIGTERM are held meanwhile: either stops the handing out, and the
// jobs being drawn are finished (a brochure is never left half written) before it returns. Returns
// the signal that stopped the run (its jobs not handed out have had no `started` and no
// `finished`), or 0. A worker that dies while drawing gives its job as not made, and another
// worker takes its place.
int RunJobs(size_t count, size_t at_once, const JobHandlers& handlers);

// Ends this process by `signal` as its default action would (after RunJobs was stopped by it),
// so that a shell running it sees it was interrupted.
[[noreturn]] void EndBySignal(int signal);

// The processors this process may run on: the default number of brochures at a time.
size_t ProcessorsAvailable();

}  // namespace fm

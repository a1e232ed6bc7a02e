#include "driver/job_processes.h"

#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <string_view>
#include <vector>

#include "base/files.h"
#include "config/error_log.h"
#include "db/provider.h"

namespace fm {

namespace {

// A worker's socket keeps each message whole (SOCK_SEQPACKET). To the worker: a job's index.
// From it: a log copy ('L' and the line) or a job's result ('D', '1' when made, and the file).
constexpr char kLogCopy = 'L';
constexpr char kDone = 'D';
// Larger than any log copy; a message that cannot be sent whole goes another way (see Worker).
constexpr size_t kLargestMessage = size_t(1) << 20;

// SIGINT and SIGTERM held for a run, so that neither ends a process halfway through a brochure;
// one that this process ignores (a shell's background job ignores SIGINT) stays ignored.
class HeldStopSignals {
 public:
  HeldStopSignals() {
    sigemptyset(&set_);
    for (int s : {SIGINT, SIGTERM}) {
      struct sigaction now {};
      if (::sigaction(s, nullptr, &now) == 0 && now.sa_handler != SIG_IGN) sigaddset(&set_, s);
    }
    ::sigprocmask(SIG_BLOCK, &set_, &before_);
  }
  ~HeldStopSignals() { ::sigprocmask(SIG_SETMASK, &before_, nullptr); }
  HeldStopSignals(const HeldStopSignals&) = delete;
  HeldStopSignals& operator=(const HeldStopSignals&) = delete;

  // A stop signal that has come, taken; 0 when none.
  int Take() {
    const timespec now{};
    const int s = ::sigtimedwait(&set_, nullptr, &now);
    return s > 0 ? s : 0;
  }
  const sigset_t& set() const { return set_; }

 private:
  sigset_t set_;
  sigset_t before_;
};

bool SendMessage(int fd, std::string_view message) {
  for (;;) {
    const ssize_t n = ::send(fd, message.data(), message.size(), MSG_NOSIGNAL);
    if (n >= 0) return static_cast<size_t>(n) == message.size();
    if (errno != EINTR) return false;
  }
}

// A worker process: draws each job it is handed until its socket is shut, then ends without
// running this process's exit handlers (they belong to the process that forked it).
[[noreturn]] void Work(int fd, const JobHandlers& handlers) {
  // The process that forked it decides when to stop; a terminal's Ctrl-C reaches the whole
  // process group, and a brochure being drawn is finished.
  for (int s : {SIGINT, SIGTERM}) ::signal(s, SIG_IGN);
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGINT);
  sigaddset(&stop, SIGTERM);
  ::sigprocmask(SIG_UNBLOCK, &stop, nullptr);
  // The run's log context, as this process inherited it, sends its copies to the parent.
  CurrentLogContext().SetMirror([fd](std::string_view line) {
    // Written by the process that shows the progress bar; by this one when it cannot take it.
    std::string message(1, kLogCopy);
    message += line;
    if (!SendMessage(fd, message)) WriteAll(2, line);
  });
  for (;;) {
    uint64_t index = 0;
    const ssize_t n = ::recv(fd, &index, sizeof index, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n != static_cast<ssize_t>(sizeof index)) break;
    const JobResult result = handlers.draw(static_cast<size_t>(index));
    std::string message(1, kDone);
    message += result.made ? '1' : '0';
    message += result.file;
    if (!SendMessage(fd, message)) break;
  }
  ::_exit(0);
}

struct Worker {
  pid_t pid = -1;
  int fd = -1;  // closed (-1) once the worker has ended
  bool busy = false;
  bool ending = false;  // told that no job will come
  size_t job = 0;
};

// Forks a worker into `slot`; false when no process or socket could be made.
bool StartWorker(std::vector<Worker>& workers, size_t slot, int signal_fd,
                 const JobHandlers& handlers) {
  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds) != 0) return false;
  // Whatever this process has buffered would otherwise be written again by the worker.
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid < 0) {
    ::close(fds[0]);
    ::close(fds[1]);
    return false;
  }
  if (pid == 0) {
    ::close(fds[0]);
    ::close(signal_fd);
    // Another worker's socket held open here would hide that worker's end from it.
    for (const Worker& other : workers) {
      if (other.fd >= 0) ::close(other.fd);
    }
    Work(fds[1], handlers);
  }
  ::close(fds[1]);
  workers[slot] = Worker{pid, fds[0]};
  return true;
}

// Says why a worker ended while drawing, above the progress bar when there is one.
void ReportLostWorker(pid_t pid, int status) {
  std::string why = WIFSIGNALED(status)
                        ? "was ended by signal " + std::to_string(WTERMSIG(status))
                        : "exited with status " + std::to_string(WEXITSTATUS(status));
  PassLogCopy("flyermill: the worker process " + std::to_string(pid) + " drawing a brochure " +
              why + "\n");
}

int RunInThisProcess(size_t count, const JobHandlers& handlers, HeldStopSignals& held) {
  for (size_t i = 0; i < count; ++i) {
    if (const int s = held.Take()) return s;
    handlers.started(i);
    handlers.finished(i, handlers.draw(i));
  }
  return held.Take();
}

}  // namespace

int RunJobs(size_t count, size_t at_once, const JobHandlers& handlers) {
  HeldStopSignals held;
  if (at_once <= 1 || count <= 1) return RunInThisProcess(count, handlers, held);

  // This process draws nothing more: a catalog connection it opened (to find a listing by its
  // id) is not to be shared with the workers.
  DropPooledConnections();
  const int signal_fd = ::signalfd(-1, &held.set(), SFD_CLOEXEC);
  if (signal_fd < 0) return RunInThisProcess(count, handlers, held);
  std::vector<Worker> workers(std::min(at_once, count));
  size_t next = 0;
  int stop = 0;
  const auto hand_out = [&](Worker& w) {
    if (stop != 0 || next >= count) {
      if (!w.ending) ::shutdown(w.fd, SHUT_WR);
      w.ending = true;
      return;
    }
    const uint64_t index = next;
    // A worker that cannot take it has ended; its socket's end says so next.
    if (!SendMessage(w.fd, std::string_view(reinterpret_cast<const char*>(&index), sizeof index))) {
      return;
    }
    w.busy = true;
    w.job = next++;
    handlers.started(w.job);
  };
  size_t started = 0;
  for (size_t slot = 0; slot < workers.size(); ++slot) {
    if (StartWorker(workers, slot, signal_fd, handlers)) ++started;
  }
  if (started == 0) {
    ::close(signal_fd);
    return RunInThisProcess(count, handlers, held);
  }
  for (Worker& w : workers) {
    if (w.fd >= 0) hand_out(w);
  }

  std::vector<char> buffer(kLargestMessage);
  std::vector<pollfd> polled;
  std::vector<size_t> slots;  // the worker of each polled socket after the first
  for (;;) {
    polled.assign(1, pollfd{signal_fd, POLLIN, 0});
    slots.clear();
    for (size_t slot = 0; slot < workers.size(); ++slot) {
      if (workers[slot].fd < 0) continue;
      polled.push_back(pollfd{workers[slot].fd, POLLIN, 0});
      slots.push_back(slot);
    }
    if (slots.empty()) break;
    if (::poll(polled.data(), polled.size(), -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (polled[0].revents != 0) {
      signalfd_siginfo info{};
      if (::read(signal_fd, &info, sizeof info) == static_cast<ssize_t>(sizeof info) && stop == 0) {
        stop = static_cast<int>(info.ssi_signo);
      }
      for (Worker& w : workers) {
        if (w.fd >= 0 && !w.busy) hand_out(w);
      }
    }
    for (size_t i = 0; i < slots.size(); ++i) {
      if (polled[i + 1].revents == 0) continue;
      Worker& w = workers[slots[i]];
      const ssize_t n = ::recv(w.fd, buffer.data(), buffer.size(), 0);
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (n > 0 && buffer[0] == kLogCopy) {
        PassLogCopy(std::string_view(buffer.data() + 1, static_cast<size_t>(n) - 1));
      } else if (n >= 2 && buffer[0] == kDone && w.busy) {
        w.busy = false;
        handlers.finished(w.job,
                          JobResult{buffer[1] == '1',
                                    std::string(buffer.data() + 2, static_cast<size_t>(n) - 2)});
        hand_out(w);
      } else {
        // The worker has ended: its job, if it had one, was not made, and a new worker takes its
        // place for the jobs left.
        ::close(w.fd);
        w.fd = -1;
        int status = 0;
        while (::waitpid(w.pid, &status, 0) < 0 && errno == EINTR) {
        }
        if (w.busy) {
          ReportLostWorker(w.pid, status);
          handlers.finished(w.job, JobResult{});
          if (stop == 0 && next < count && StartWorker(workers, slots[i], signal_fd, handlers)) {
            hand_out(workers[slots[i]]);
          }
        }
      }
    }
  }
  ::close(signal_fd);
  // Jobs that no worker was left to take are drawn here.
  if (stop == 0 && next < count) {
    const JobHandlers rest{[&](size_t i) { return handlers.draw(next + i); },
                           [&](size_t i) { handlers.started(next + i); },
                           [&](size_t i, const JobResult& r) { handlers.finished(next + i, r); }};
    return RunInThisProcess(count - next, rest, held);
  }
  // A signal that came while the last brochures were finished still stops the run.
  if (const int late = held.Take(); stop == 0) stop = late;
  return stop;
}

void EndBySignal(int signal) {
  std::fflush(nullptr);
  ::signal(signal, SIG_DFL);
  sigset_t one;
  sigemptyset(&one);
  sigaddset(&one, signal);
  ::sigprocmask(SIG_UNBLOCK, &one, nullptr);
  ::raise(signal);
  ::_exit(128 + signal);
}

size_t ProcessorsAvailable() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) {
    return static_cast<size_t>(CPU_COUNT(&set));
  }
  const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
  return online > 0 ? static_cast<size_t>(online) : 1;
}

}  // namespace fm

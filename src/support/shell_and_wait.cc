#include "support/shell_and_wait.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>
#include <vector>

#include "base/run_error.h"

extern char** environ;

namespace fm {
namespace {

constexpr std::chrono::milliseconds kPollInterval{50};

void Pause(std::chrono::milliseconds interval) {
  struct timespec left;
  left.tv_sec = static_cast<time_t>(interval.count() / 1000);
  left.tv_nsec = static_cast<long>((interval.count() % 1000) * 1000000);
  while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

// True once the child has ended and been reaped (or can no longer be waited for, which counts as
// ended: its state cannot be read).
bool HasEnded(pid_t pid) {
  while (true) {
    int status = 0;
    pid_t r = ::waitpid(pid, &status, WNOHANG);
    if (r == pid) return true;
    if (r == 0) return false;
    if (errno == EINTR) continue;
    return true;
  }
}

// Owns the spawn attribute objects so that every exit path releases them.
class SpawnSetup {
 public:
  SpawnSetup() {
    ok_ = ::posix_spawn_file_actions_init(&actions_) == 0;
    if (!ok_) return;
    attr_ok_ = ::posix_spawnattr_init(&attr_) == 0;
    ok_ = attr_ok_;
  }
  ~SpawnSetup() {
    if (attr_ok_) ::posix_spawnattr_destroy(&attr_);
    ::posix_spawn_file_actions_destroy(&actions_);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;

  // Standard streams on /dev/null, every other descriptor closed, signal state reset: the child
  // inherits nothing of the CGI process but its environment.
  bool Prepare() {
    if (!ok_) return false;
    if (::posix_spawn_file_actions_addopen(&actions_, 0, "/dev/null", O_RDONLY, 0) != 0 ||
        ::posix_spawn_file_actions_addopen(&actions_, 1, "/dev/null", O_WRONLY, 0) != 0 ||
        ::posix_spawn_file_actions_addopen(&actions_, 2, "/dev/null", O_WRONLY, 0) != 0 ||
        ::posix_spawn_file_actions_addclosefrom_np(&actions_, 3) != 0) {
      return false;
    }
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    return ::posix_spawnattr_setsigmask(&attr_, &none) == 0 &&
           ::posix_spawnattr_setsigdefault(&attr_, &all) == 0 &&
           ::posix_spawnattr_setflags(&attr_, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF) == 0;
  }
  const posix_spawn_file_actions_t* actions() const { return &actions_; }
  const posix_spawnattr_t* attr() const { return &attr_; }

 private:
  posix_spawn_file_actions_t actions_;
  posix_spawnattr_t attr_;
  bool ok_ = false;
  bool attr_ok_ = false;
};

}  // namespace

void ShellAndWait(const std::string& program, const std::vector<std::string>& args,
                  int32_t time_limit_seconds) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(time_limit_seconds);

  std::vector<char*> argv;
  argv.reserve(args.size() + 2);
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  // The request's variables stay with this process: a helper program is no CGI program, and a
  // client's headers (HTTP_PROXY among them) must not steer it.
  std::vector<char*> envp;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string_view entry = *e;
    const std::string_view name = entry.substr(0, entry.find('='));
    if (name.starts_with("HTTP_") || name.starts_with("CONTENT_") || name == "GATEWAY_INTERFACE" ||
        name == "REQUEST_METHOD" || name == "QUERY_STRING" || name == "SERVER_SOFTWARE" ||
        name == "SERVER_PROTOCOL") {
      continue;
    }
    envp.push_back(*e);
  }
  envp.push_back(nullptr);

  SpawnSetup setup;
  if (!setup.Prepare()) RaiseRunError(kErrPathAccess);
  pid_t pid = 0;
  int rc = program.empty() ? ENOENT
                           : ::posix_spawn(&pid, program.c_str(), setup.actions(), setup.attr(),
                                           argv.data(), envp.data());
  if (rc == ENOENT || rc == ENOTDIR) RaiseRunError(kErrFileNotFound);
  if (rc != 0) RaiseRunError(kErrPathAccess);

  // The state is read after each pause, so a program that ends at once is noticed by the first
  // poll; a program still running when the wait stops is left to run on its own.
  while (true) {
    Pause(kPollInterval);
    if (HasEnded(pid)) return;
    if (time_limit_seconds < 0) return;
    if (time_limit_seconds > 0 && Clock::now() >= deadline) return;
  }
}

}  // namespace fm

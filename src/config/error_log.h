// The error log next to the program: one line per call, "date TAB number : TAB message CR LF".
// Every line of either log is also copied to standard error, with what the run was about, so
// that a web server's own error log shows it even where the program folder cannot be written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace fm {

// How long a part of a log line may be, in bytes, as written (escapes counted): the message
// kLogMessageLimit, each of the request, the listing and the file of a copy on standard error
// kLogPartLimit. A longer part
// is cut and ends with "... (N bytes)", N its whole length, so that a request carrying megabytes
// never makes a line of that size: a log file's line stays under 2,100 bytes, a copy under
// 6,000 (the program's name included).
inline constexpr size_t kLogMessageLimit = 2000;
inline constexpr size_t kLogPartLimit = 1024;

// `message` as a log file's line holds it: CR and LF written as "\r" and "\n", cut to
// kLogMessageLimit bytes.
std::string LogMessageText(std::string_view message);

// Where the logs of this process lie: the program's folder (ending in "/") and its name, which
// name the error log (folder + name + ".err.log") and the catalog log. Set once at start from
// the program file itself, before any settings are read: every request and every thread of a
// process writes the same files, so this one place is kept for the whole process.
void SetLogPlace(std::string folder, std::string programName);
const std::string& LogFolder();
const std::string& LogProgramName();

// Appends one line to LogFolder() + LogProgramName() + ".err.log". CR and LF inside the message
// are written as "\r" and "\n", so one call is always one line. A log that cannot be written
// never stops the run. The line is copied to standard error (MirrorLogLine).
void LogError(int32_t number, std::string_view message);

// What the copies on standard error say a request's lines are about, and where they go. Each
// request has its own (the driver's request context holds it); the code of a request reaches it
// through the thread that serves the request (LogContextBinding), because lines are written from
// every layer, down to a codec's failure, and a log context passed to each of them would sit in
// every signature. A thread with no context bound has one of its own, so no two threads and no
// two requests share one.
class LogContext {
 public:
  // The request is asked for when a line is written (it may not have been read yet); the listing
  // is set once it is known.
  void SetRequestSource(std::function<std::string()> source) { request_ = std::move(source); }
  void SetListing(std::string listing) { listing_ = std::move(listing); }
  // The catalog a line of the catalog log is about, when no file is named (set when a connection
  // is opened).
  void SetCatalog(std::string location) { catalog_ = std::move(location); }
  // Where the copies go instead of file descriptor 2 (a FastCGI request's error stream, a test's
  // capture, a job process's socket); an empty function means standard error.
  void SetMirror(std::function<void(std::string_view line)> sink) { sink_ = std::move(sink); }

 private:
  friend class LogFileScope;
  friend std::string MirrorLine(std::string_view kind, std::string_view message);
  friend void PassLogCopy(std::string_view line);
  std::function<std::string()> request_;
  std::string listing_;
  // The living scopes, oldest first: (scope id, file).
  std::vector<std::pair<uint64_t, std::string>> files_;
  uint64_t next_id_ = 0;
  // The file of a scope that a failure left, for the line that reports it.
  std::string failed_file_;
  std::string catalog_;
  std::function<void(std::string_view)> sink_;
};

// The log context of the calling thread: the one bound last, else the thread's own.
LogContext& CurrentLogContext();

// Binds a context to the calling thread while it lives; the one bound before comes back after.
class LogContextBinding {
 public:
  explicit LogContextBinding(LogContext& context);
  ~LogContextBinding();
  LogContextBinding(const LogContextBinding&) = delete;
  LogContextBinding& operator=(const LogContextBinding&) = delete;

 private:
  LogContext* previous_;
};

// Names the file or folder that the lines logged while it lives are about; the newest living
// scope names it (scopes may end in any order). A failure thrown out of a scope leaves its file
// named for the next line, which is the line that reports the failure. The scope belongs to the
// log context of the thread that made it.
class LogFileScope {
 public:
  explicit LogFileScope(std::string path);
  ~LogFileScope();
  LogFileScope(const LogFileScope&) = delete;
  LogFileScope& operator=(const LogFileScope&) = delete;

 private:
  LogContext& context_;
  uint64_t id_;
  int exceptions_;
};

// Copies one log line to standard error in one write:
//   "<program>[<pid>]: <kind> <message>; request <query>; listing <key>; file <path>"
// the last three only when known, with control characters escaped (CR and LF as in the logs,
// the others as \xHH), so that one call is always one line, and each part cut as said above.
void MirrorLogLine(std::string_view kind, std::string_view message);

// The line MirrorLogLine writes, without its final LF.
std::string MirrorLine(std::string_view kind, std::string_view message);

// Sends a copy that another process made (a whole line ending in LF, from a worker process of
// the command line) where this process's own copies go, so that one process writes them all.
void PassLogCopy(std::string_view line);

}  // namespace fm

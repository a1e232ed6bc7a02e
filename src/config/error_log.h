// The error log next to the program: one line per call, "date TAB number : TAB message CR LF".
// Every line of either log is also copied to standard error, with what the run was about, so
// that a web server's own error log shows it even where the program folder cannot be written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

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

// Appends one line to Config().AppPath + ProgramName + ".err.log". CR and LF inside the message
// are written as "\r" and "\n", so one call is always one line. A log that cannot be written
// never stops the run. The line is copied to standard error (MirrorLogLine).
void LogError(int32_t number, std::string_view message);

// What the copy on standard error says a line is about. The request is asked for when a line is
// written (it may not have been read yet); the listing is set once it is known.
void SetLogRequestSource(std::function<std::string()> source);
void SetLogListing(std::string listing);
// Forgets the request, the listing and any file named, for the next request of a process.
void ClearLogContext();

// Names the file or folder that the lines logged while it lives are about; the newest living
// scope names it (scopes may end in any order). A failure thrown out of a scope leaves its file
// named for the next line, which is the line that reports the failure.
class LogFileScope {
 public:
  explicit LogFileScope(std::string path);
  ~LogFileScope();
  LogFileScope(const LogFileScope&) = delete;
  LogFileScope& operator=(const LogFileScope&) = delete;

 private:
  uint64_t id_;
  int exceptions_;
};

// The catalog a line of the catalog log is about, when no file is named (set when a connection
// is opened).
void SetLogCatalog(std::string location);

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

// Where the copies go instead of file descriptor 2 (a FastCGI request's error stream, a test's
// capture); an empty function restores standard error.
void SetLogMirror(std::function<void(std::string_view line)> sink);

}  // namespace fm

#include "config/error_log.h"

#include <unistd.h>

#include <exception>
#include <utility>
#include <vector>

#include "base/files.h"
#include "base/text.h"
#include "base/vbdate.h"

namespace fm {

namespace {

struct LogPlace {
  std::string folder;
  std::string program;
};

LogPlace& Place() {
  static LogPlace place;
  return place;
}

thread_local LogContext t_own_context;
thread_local LogContext* t_bound_context = nullptr;

// CR and LF as the logs write them; every other control character (a terminal's escape
// sequences included) as \xHH. Tabs stay: the catalog log's messages are tab-separated.
void AppendEscaped(std::string_view text, std::string* out) {
  static const char kHex[] = "0123456789ABCDEF";
  for (char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '\r') {
      *out += "\\r";
    } else if (c == '\n') {
      *out += "\\n";
    } else if ((u < 0x20 && c != '\t') || u == 0x7F) {
      *out += "\\x";
      out->push_back(kHex[u >> 4]);
      out->push_back(kHex[u & 15]);
    } else {
      out->push_back(c);
    }
  }
}

// Appends `text` as `escape` writes it, a character at a time (a UTF-8 sequence and an escape
// are never split), and stops before the appended part passes `limit` bytes: a cut part ends
// with "... (N bytes)", N being its whole length, so that one oversized value never makes a
// line of megabytes and the reader still sees that it was cut.
template <typename Escape>
void AppendCut(std::string_view text, size_t limit, Escape escape, std::string* out) {
  const size_t start = out->size();
  std::string piece;
  size_t i = 0;
  while (i < text.size()) {
    size_t n = 1;
    if (static_cast<unsigned char>(text[i]) >= 0xC0) {
      while (n < 4 && i + n < text.size() &&
             (static_cast<unsigned char>(text[i + n]) & 0xC0) == 0x80) {
        ++n;
      }
    }
    piece.clear();
    escape(text.substr(i, n), &piece);
    if (out->size() - start + piece.size() > limit) break;
    *out += piece;
    i += n;
  }
  if (i < text.size()) *out += "... (" + std::to_string(text.size()) + " bytes)";
}

void AppendEscapedCut(std::string_view text, size_t limit, std::string* out) {
  AppendCut(text, limit, AppendEscaped, out);
}

}  // namespace

void SetLogPlace(std::string folder, std::string programName) {
  Place() = {std::move(folder), std::move(programName)};
}

const std::string& LogFolder() { return Place().folder; }

const std::string& LogProgramName() { return Place().program; }

void LogError(int32_t number, std::string_view message) {
  std::string line =
      NowText() + "\t" + std::to_string(number) + ":\t" + LogMessageText(message) + "\r\n";
  AppendWhole(LogFolder() + LogProgramName() + ".err.log", line);
  MirrorLogLine(std::to_string(number) + ":", message);
}

std::string LogMessageText(std::string_view message) {
  std::string out;
  AppendCut(
      message, kLogMessageLimit, [](std::string_view c, std::string* o) { *o += OneLine(c); },
      &out);
  return out;
}

LogContext& CurrentLogContext() { return t_bound_context ? *t_bound_context : t_own_context; }

LogContextBinding::LogContextBinding(LogContext& context)
    : previous_(std::exchange(t_bound_context, &context)) {}

LogContextBinding::~LogContextBinding() { t_bound_context = previous_; }

LogFileScope::LogFileScope(std::string path)
    : context_(CurrentLogContext()),
      id_(++context_.next_id_),
      exceptions_(std::uncaught_exceptions()) {
  context_.files_.emplace_back(id_, std::move(path));
}

LogFileScope::~LogFileScope() {
  LogContext& c = context_;
  for (auto it = c.files_.rbegin(); it != c.files_.rend(); ++it) {
    if (it->first != id_) continue;
    // The innermost scope a failure leaves is the one nearest to it.
    if (std::uncaught_exceptions() > exceptions_ && c.failed_file_.empty()) {
      c.failed_file_ = it->second;
    }
    c.files_.erase(std::next(it).base());
    break;
  }
}

std::string MirrorLine(std::string_view kind, std::string_view message) {
  LogContext& c = CurrentLogContext();
  const std::string& program = LogProgramName();
  std::string line = program.empty() ? std::string("flyermill") : program;
  line += "[" + std::to_string(::getpid()) + "]: ";
  AppendEscapedCut(kind, kLogPartLimit, &line);
  line += ' ';
  AppendEscapedCut(message, kLogMessageLimit, &line);
  if (c.request_) {
    const std::string request = c.request_();
    if (!request.empty()) {
      line += "; request ";
      AppendEscapedCut(request, kLogPartLimit, &line);
    }
  }
  if (!c.listing_.empty()) {
    line += "; listing ";
    AppendEscapedCut(c.listing_, kLogPartLimit, &line);
  }
  std::string file =
      !c.files_.empty() ? c.files_.back().second : std::exchange(c.failed_file_, std::string());
  if (file.empty() && kind == "catalog:") file = c.catalog_;
  if (!file.empty()) {
    line += "; file ";
    AppendEscapedCut(file, kLogPartLimit, &line);
  }
  return line;
}

void MirrorLogLine(std::string_view kind, std::string_view message) {
  PassLogCopy(MirrorLine(kind, message) + "\n");
}

void PassLogCopy(std::string_view line) {
  LogContext& c = CurrentLogContext();
  if (c.sink_) {
    c.sink_(line);
  } else {
    WriteAll(2, line);  // nowhere to report a failure; the logs still have the line
  }
}

}  // namespace fm

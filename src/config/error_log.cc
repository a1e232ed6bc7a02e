#include "config/error_log.h"

#include <unistd.h>

#include <exception>
#include <utility>
#include <vector>

#include "base/files.h"
#include "base/text.h"
#include "base/vbdate.h"
#include "config/settings.h"

namespace fm {

namespace {

struct LogContext {
  std::function<std::string()> request;
  std::string listing;
  // The living scopes, oldest first: (scope id, file).
  std::vector<std::pair<uint64_t, std::string>> files;
  uint64_t next_id = 0;
  // The file of a scope that a failure left, for the line that reports it.
  std::string failed_file;
  std::string catalog;
  std::function<void(std::string_view)> sink;
};

LogContext& Context() {
  static LogContext context;
  return context;
}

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

void LogError(int32_t number, std::string_view message) {
  const Settings& s = Config();
  std::string line =
      NowText() + "\t" + std::to_string(number) + ":\t" + LogMessageText(message) + "\r\n";
  AppendWhole(s.AppPath + s.ProgramName + ".err.log", line);
  MirrorLogLine(std::to_string(number) + ":", message);
}

std::string LogMessageText(std::string_view message) {
  std::string out;
  AppendCut(
      message, kLogMessageLimit, [](std::string_view c, std::string* o) { *o += OneLine(c); },
      &out);
  return out;
}

void SetLogRequestSource(std::function<std::string()> source) {
  Context().request = std::move(source);
}

void SetLogListing(std::string listing) { Context().listing = std::move(listing); }

void SetLogCatalog(std::string location) { Context().catalog = std::move(location); }

void ClearLogContext() {
  LogContext& c = Context();
  c.request = nullptr;
  c.listing.clear();
  c.files.clear();
  c.failed_file.clear();
  c.catalog.clear();
}

LogFileScope::LogFileScope(std::string path)
    : id_(++Context().next_id), exceptions_(std::uncaught_exceptions()) {
  Context().files.emplace_back(id_, std::move(path));
}

LogFileScope::~LogFileScope() {
  LogContext& c = Context();
  for (auto it = c.files.rbegin(); it != c.files.rend(); ++it) {
    if (it->first != id_) continue;
    // The innermost scope a failure leaves is the one nearest to it.
    if (std::uncaught_exceptions() > exceptions_ && c.failed_file.empty()) {
      c.failed_file = it->second;
    }
    c.files.erase(std::next(it).base());
    break;
  }
}

std::string MirrorLine(std::string_view kind, std::string_view message) {
  LogContext& c = Context();
  const Settings& s = Config();
  std::string line = s.ProgramName.empty() ? std::string("flyermill") : s.ProgramName;
  line += "[" + std::to_string(::getpid()) + "]: ";
  AppendEscapedCut(kind, kLogPartLimit, &line);
  line += ' ';
  AppendEscapedCut(message, kLogMessageLimit, &line);
  if (c.request) {
    const std::string request = c.request();
    if (!request.empty()) {
      line += "; request ";
      AppendEscapedCut(request, kLogPartLimit, &line);
    }
  }
  if (!c.listing.empty()) {
    line += "; listing ";
    AppendEscapedCut(c.listing, kLogPartLimit, &line);
  }
  std::string file =
      !c.files.empty() ? c.files.back().second : std::exchange(c.failed_file, std::string());
  if (file.empty() && kind == "catalog:") file = c.catalog;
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
  LogContext& c = Context();
  if (c.sink) {
    c.sink(line);
  } else {
    WriteAll(2, line);  // nowhere to report a failure; the logs still have the line
  }
}

void SetLogMirror(std::function<void(std::string_view line)> sink) {
  Context().sink = std::move(sink);
}

}  // namespace fm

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

}  // namespace

void LogError(int32_t number, std::string_view message) {
  const Settings& s = Config();
  std::string line = NowText() + "\t" + std::to_string(number) + ":\t" + OneLine(message) + "\r\n";
  AppendWhole(s.AppPath + s.ProgramName + ".err.log", line);
  MirrorLogLine(std::to_string(number) + ":", message);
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
  AppendEscaped(kind, &line);
  line += ' ';
  AppendEscaped(message, &line);
  if (c.request) {
    const std::string request = c.request();
    if (!request.empty()) {
      line += "; request ";
      AppendEscaped(request, &line);
    }
  }
  if (!c.listing.empty()) {
    line += "; listing ";
    AppendEscaped(c.listing, &line);
  }
  std::string file =
      !c.files.empty() ? c.files.back().second : std::exchange(c.failed_file, std::string());
  if (file.empty() && kind == "catalog:") file = c.catalog;
  if (!file.empty()) {
    line += "; file ";
    AppendEscaped(file, &line);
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

/*
 * Builds one line from the time, process id and message, then tries the main log and, only if that
 * append fails, the fallback.
 */
#include "db/db_log.h"

#include <unistd.h>

#include "base/files.h"
#include "base/numeric.h"
#include "base/text.h"
#include "base/vbdate.h"
#include "config/error_log.h"

namespace fm {

namespace {

std::string Line(std::string_view message) {
  return NowText() + "\t" + IntText(getpid()) + "\t" + LogMessageText(message) + "\r\n";
}

}  // namespace

std::string DbLogFile() { return LogFolder() + LogProgramName() + ".log"; }

std::string DbLogFallbackFile() {
  // Slashes are cut before the join: "/a//" gives "/a/wwwroot/...", and "/" becomes empty, giving
  // "/wwwroot/...".
  std::string folder = LogFolder();
  while (!folder.empty() && folder.back() == '/') folder.pop_back();
  return folder + "/wwwroot/vivezuve/" + LogProgramName() + ".log";
}

void LogDbError(std::string_view message) {
  MirrorLogLine("catalog:", message);
  if (AppendWhole(DbLogFile(), Line(message))) return;
  AppendWhole(DbLogFallbackFile(), Line(message));
}

}  // namespace fm

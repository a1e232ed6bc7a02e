/*
 * Small helpers that read and list files, count text and run shell commands for tests; a missing
 * folder or a pipe that cannot be opened gives a default result, not an exception.
 */
#include "testing/test_files.h"

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "base/files.h"

namespace fm {

std::string ReadText(const std::string& path) {
  std::string text;
  ReadWholeFile(path, &text);
  return text;
}

size_t CountOf(const std::string& hay, const std::string& needle) {
  size_t n = 0;
  // Moves on by one character, not by the needle's length, so "aa" in "aaa" counts 2.
  for (size_t p = hay.find(needle); p != std::string::npos; p = hay.find(needle, p + 1)) ++n;
  return n;
}

std::vector<std::string> FilesIn(const std::string& folder) {
  namespace fs = std::filesystem;
  std::vector<std::string> names;
  // Without this check the directory iterator would throw on a missing folder.
  if (!fs::exists(folder)) return names;
  for (const auto& e : fs::recursive_directory_iterator(folder)) {
    if (e.path().filename().string().rfind(".flyermill-fonts-", 0) == 0) continue;
    if (!e.is_directory()) names.push_back(fs::relative(e.path(), folder).string());
  }
  return names;
}

CommandRun RunCommand(const std::string& command) {
  CommandRun run;
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return run;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) run.out.append(buffer, n);
  const int raw = ::pclose(pipe);
  // A shell ended by a signal has no exit status, hence the -1.
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return run;
}

std::string SourceDir() {
  const char* dir = std::getenv("FLYERMILL_SOURCE_DIR");
  return dir ? dir : FLYERMILL_SOURCE_DIR_DEFAULT;
}

}  // namespace fm

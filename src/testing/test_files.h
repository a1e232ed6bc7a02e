// Test support: reading what a run left in files, counting what a log holds, running a shell
// command, and finding the source folder.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace fm {

// The whole file, or empty text when it cannot be read.
std::string ReadText(const std::string& path);

// How often `needle` stands in `hay`, overlapping runs counted.
size_t CountOf(const std::string& hay, const std::string& needle);

// What a run left below `folder`: every entry but folders, relative to it, except the font
// answers a run keeps for the next one; none when the folder is missing.
std::vector<std::string> FilesIn(const std::string& folder);

// What a shell command printed (standard output and error together) and how it ended: its exit
// status, or -1 when it did not exit.
struct CommandRun {
  std::string out;
  int status = -1;
};
CommandRun RunCommand(const std::string& command);

// The project's source folder (FLYERMILL_SOURCE_DIR, which ctest sets, else the one it was built
// from).
std::string SourceDir();

}  // namespace fm

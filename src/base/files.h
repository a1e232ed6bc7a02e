// File and folder tests, whole-file reads, appends and the program's own folder.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace fm {

// A regular file whose name does not begin with "." (hidden files are not ordinary).
bool IsOrdinaryFile(const std::string& path);
// A regular file, hidden or not.
bool IsAnyFile(const std::string& path);
// Whether looking `path` up is refused for want of permission (a folder on the way that the
// user may not search): something may be there, but not for this user.
bool LookupDenied(const std::string& path);
// What the system says of the failure `error` (an errno value), as a log line writes it:
// "permission denied".
std::string SystemErrorText(int error);
// Raises failure 75 (path/file access) saying which file or folder and why: "<path>: <what the
// system said of `error`>".
[[noreturn]] void RaisePathAccess(const std::string& path, int error);
bool FolderExists(const std::string& path);
// The name part of a path (after the last "/").
std::string BaseName(std::string_view path);
// The text before the last "." anywhere in the path, or the path unchanged when it has none.
std::string StripExtension(std::string_view path);

// What tells one state of a file from another: device and inode (a file put in its place under
// the name), size and modification time (a file written over in place), and the change time,
// which no one can set back: a file rewritten in place with its size and old modification time
// restored (a restore tool, `touch -r`) still shows as another.
struct FileIdentity {
  dev_t dev = 0;
  ino_t ino = 0;
  int64_t size = -1;
  int64_t mtime_ns = 0;
  int64_t ctime_ns = 0;
  bool operator==(const FileIdentity&) const = default;
};

// The identity of what is at `path` now (symbolic links followed); false when nothing is.
bool IdentityOf(const std::string& path, FileIdentity* id);

// Reads the whole file; false when it cannot be opened or read. `limit` guards against reading
// files of absurd size: a larger file is a failure too.
bool ReadWholeFile(const std::string& path, std::string* out, size_t limit = size_t(1) << 30);

// Writes all of `data` to the open file `fd`, retrying short writes and interrupted calls. False
// when a write fails or writes nothing.
bool WriteAll(int fd, std::string_view data);

// Appends `line` with one write on a file opened with O_APPEND (created 0644 when absent), so
// that lines of parallel runs never interleave. False when it could not be written whole.
bool AppendWhole(const std::string& path, std::string_view line);

// The folder of the running program file, symbolic links resolved, ending in "/".
std::string ProgramFolder();
// The running program file's name without its extension ("flyermill" for flyermill.cgi).
std::string ProgramBaseName();

// Splits a text into lines at CR LF, lone CR or lone LF (the last line may lack an end).
template <typename F>
void ForEachLine(std::string_view text, F&& f) {
  size_t start = 0;
  const size_t n = text.size();
  while (start < n) {
    size_t end = start;
    while (end < n && text[end] != '\r' && text[end] != '\n') ++end;
    f(text.substr(start, end - start));
    if (end < n && text[end] == '\r' && end + 1 < n && text[end + 1] == '\n') ++end;
    start = end + 1;
  }
}

}  // namespace fm

namespace fm {

// Claims a fresh name `folder` + a number from 0 to 9999999 + `extension` by creating the file
// exclusively (empty), drawing again only while the name exists. Throws RunError 75 on any other
// failure (a folder that is missing or not writable), so the draw never loops on a broken folder.
std::string ClaimFreshName(const std::string& folder, std::string_view extension);

// Deletes the files directly in `folder` last changed more than `seconds` ago: what a run killed
// while writing them left behind. A younger file may be another run's, still being written, and
// is kept. Files that vanish meanwhile and failures are passed over.
void RemoveFilesOlderThan(const std::string& folder, int64_t seconds);

}  // namespace fm

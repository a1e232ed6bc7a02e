/*
 * Answers questions about paths and does the program's reading, appending, claiming and clearing
 * of files through plain POSIX calls. The tests, reads and writes report failure by their return
 * value, while ClaimFreshName raises through RaisePathAccess or RaiseRunError. Tests by path hold
 * nothing open, so their answer can be out of date by the time a caller acts on it. ProgramFolder
 * and ProgramBaseName both start from the link /proc/self/exe.
 */
#include "base/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstring>
#include <ctime>
#include <random>

#include "base/run_error.h"

namespace fm {

std::string StripExtension(std::string_view path) {
  const size_t dot = path.rfind('.');
  return std::string(dot == std::string_view::npos ? path : path.substr(0, dot));
}

// A path ending in "/" gives an empty name, which IsOrdinaryFile refuses.
std::string BaseName(std::string_view path) {
  size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

bool IsAnyFile(const std::string& path) {
  struct stat st;
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool IsOrdinaryFile(const std::string& path) {
  std::string name = BaseName(path);
  return !name.empty() && name[0] != '.' && IsAnyFile(path);
}

bool LookupDenied(const std::string& path) {
  struct stat st;
  // errno is read only once stat has failed, as a successful call does not set it.
  return !path.empty() && ::stat(path.c_str(), &st) != 0 && errno == EACCES;
}

std::string SystemErrorText(int error) {
  std::string text = std::strerror(error);
  // Only the first letter changes; 32 is the distance between the cases in ASCII.
  if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z') text[0] = static_cast<char>(text[0] + 32);
  return text;
}

void RaisePathAccess(const std::string& path, int error) {
  RaiseRunError(kErrPathAccess, path + ": " + SystemErrorText(error));
}

bool FolderExists(const std::string& path) {
  struct stat st;
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool ReadWholeFile(const std::string& path, std::string* out, size_t limit) {
  out->clear();
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  // Asks the open descriptor, not the path, so the file checked is the one that is read.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || static_cast<size_t>(st.st_size) > limit) {
    ::close(fd);
    return false;
  }
  out->reserve(static_cast<size_t>(st.st_size));
  char buf[65536];
  bool ok = true;
  while (true) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      ok = false;
      break;
    }
    if (n == 0) break;
    // The file may grow after fstat, so the limit is tested again on the bytes really read;
    // exactly `limit` bytes still pass.
    if (out->size() + static_cast<size_t>(n) > limit) {
      ok = false;
      break;
    }
    out->append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  // A failed read leaves no partial text behind.
  if (!ok) out->clear();
  return ok;
}

bool IdentityOf(const std::string& path, FileIdentity* id) {
  struct stat st;
  if (path.empty() || ::stat(path.c_str(), &st) != 0) return false;
  id->dev = st.st_dev;
  id->ino = st.st_ino;
  id->size = static_cast<int64_t>(st.st_size);
  // Widened to 64 bits before multiplying: 1 s and 5 ns become 1000000005.
  id->mtime_ns = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  id->ctime_ns = static_cast<int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
  return true;
}

bool WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    // A write of nothing counts as failure, since repeating it might never end.
    if (n <= 0) return false;
    data.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

bool AppendWhole(const std::string& path, std::string_view line) {
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  ssize_t n;
  // Repeats only a call interrupted before it wrote anything. A short write is not continued: the
  // rest could land behind another run's line.
  do {
    n = ::write(fd, line.data(), line.size());
  } while (n < 0 && errno == EINTR);
  bool ok = n == static_cast<ssize_t>(line.size());
  // close may be the first to report a delayed write error.
  if (::close(fd) != 0) ok = false;
  return ok;
}

namespace {

std::string ExePath() {
  char buf[PATH_MAX + 1];
  ssize_t n = ::readlink("/proc/self/exe", buf, PATH_MAX);
  if (n <= 0) return std::string();
  // readlink adds no terminating zero, so the length comes from n.
  return std::string(buf, static_cast<size_t>(n));
}

}  // namespace

std::string ProgramFolder() {
  std::string exe = ExePath();
  size_t slash = exe.rfind('/');
  if (slash == std::string::npos) return "./";
  return exe.substr(0, slash + 1);
}

std::string ProgramBaseName() {
  std::string name = BaseName(ExePath());
  size_t dot = name.rfind('.');
  // A name whose only dot comes first stays whole; "a.b.cgi" becomes "a.b".
  if (dot != std::string::npos && dot > 0) name.erase(dot);
  return name;
}

std::string ClaimFreshName(const std::string& folder, std::string_view extension) {
  // Mixing in the process id keeps the seeds of simultaneous runs apart even if random_device gave
  // them the same value.
  static std::mt19937 gen(std::random_device{}() ^ static_cast<unsigned>(::getpid()));
  std::uniform_real_distribution<double> dist(0.0, 1.0);
  for (int attempt = 0; attempt < 100000; ++attempt) {
    // A number from 0 to 9999999, the name scheme of the temporary pictures.
    long number = static_cast<long>(std::nearbyint(dist(gen) * 9999999.0));
    // Joined without a separator, so `folder` must bring its own "/" at the end.
    std::string path = folder + std::to_string(number) + std::string(extension);
    // O_EXCL makes the test and the creation one step: two runs cannot claim the same name.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0) {
      ::close(fd);
      return path;
    }
    if (errno != EEXIST) RaisePathAccess(folder, errno);
  }
  RaiseRunError(kErrPathAccess, folder + ": no free name");
}

void RemoveFilesOlderThan(const std::string& folder, int64_t seconds) {
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return;
  const int fd = ::dirfd(dir);
  const time_t now = ::time(nullptr);
  while (const dirent* entry = ::readdir(dir)) {
    struct stat st;
    // Links are judged as themselves and so skipped, as are the entries "." and "..".
    if (::fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) {
      continue;
    }
    if (now - st.st_mtim.tv_sec > seconds) ::unlinkat(fd, entry->d_name, 0);
  }
  ::closedir(dir);
}

}  // namespace fm

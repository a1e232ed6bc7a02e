#include "support/encoding.h"

#include <errno.h>
#include <fcntl.h>
#include <glob.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>

#include "base/files.h"
#include "base/text.h"

namespace fm {
namespace {

unsigned ByteOf(char c) { return static_cast<unsigned char>(c); }

bool HasWildcard(std::string_view path) {
  return path.find_first_of("*?[") != std::string_view::npos;
}

// Creates a fresh temporary file beside `target`; its name begins with "." so that folder
// listings of ordinary files never pick up a half-written file. -1 when none could be made.
int CreateTempBeside(const std::string& target, mode_t mode, std::string* temp_path) {
  static std::atomic<unsigned> counter{0};
  const size_t slash = target.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : target.substr(0, slash + 1);
  for (int attempt = 0; attempt < 100; ++attempt) {
    char suffix[64];
    std::snprintf(suffix, sizeof suffix, ".fmtmp.%ld.%u", static_cast<long>(::getpid()),
                  counter.fetch_add(1));
    *temp_path = folder + suffix;
    int fd = ::open(temp_path->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd >= 0) return fd;
    if (errno != EEXIST) return -1;
  }
  return -1;
}

}  // namespace

std::string clsEncoding::readFile(const std::string& sFilePath) const {
  std::string content;
  if (!IsAnyFile(sFilePath) || !ReadWholeFile(sFilePath, &content)) return "";
  if (getEncoding(content) == kUtf8) return UTF8toANSI(content);
  return content;
}

bool clsEncoding::writeFile(const std::string& sFilePath, std::string_view fAnsiData,
                            int32_t fEncoding, bool runUnattended) const {
  // Refused before the old file is looked at: a refused write must not cost the old content.
  if (sFilePath.empty() || sFilePath.size() > kMaxWritePathLength) return false;

  // The exact name is replaced, so its existence is tested without wildcards.
  struct stat old {};
  const bool existed = ::stat(sFilePath.c_str(), &old) == 0;
  if (existed && S_ISDIR(old.st_mode)) return false;
  const bool read_only = existed && (old.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
  // Without a user to ask, a read-only file is one the caller did not agree to overwrite.
  if (read_only && !runUnattended) return false;

  MakeFolders(sFilePath);

  std::string temp_path;
  // A new file gets the usual mode through the umask; a replaced one gets its old mode back
  // below, read-only included.
  int fd = CreateTempBeside(sFilePath, 0666, &temp_path);
  if (fd < 0) return false;
  bool ok = true;
  if (fEncoding == kUtf8) {
    ok = WriteAll(fd, "\xEF\xBB\xBF") && WriteAll(fd, ANSItoUTF8(fAnsiData));
  } else {
    ok = WriteAll(fd, fAnsiData);
  }
  if (ok && existed) ok = ::fchmod(fd, old.st_mode & 07777) == 0;
  if (::close(fd) != 0) ok = false;
  if (ok) ok = ::rename(temp_path.c_str(), sFilePath.c_str()) == 0;
  if (!ok) ::unlink(temp_path.c_str());
  return ok;
}

bool clsEncoding::FileExists(const std::string& sFilePath) const {
  if (sFilePath.empty()) return false;
  if (!HasWildcard(sFilePath)) {
    struct stat st {};
    return ::lstat(sFilePath.c_str(), &st) == 0;
  }
  glob_t g{};
  // GLOB_PERIOD lets wildcards match hidden names too, as a directory search finds them; the
  // "." and ".." entries it then also matches say nothing about a folder's content.
  bool found = false;
  if (::glob(sFilePath.c_str(), GLOB_NOSORT | GLOB_PERIOD, nullptr, &g) == 0) {
    for (size_t i = 0; i < g.gl_pathc && !found; ++i) {
      const std::string name = BaseName(g.gl_pathv[i]);
      found = name != "." && name != "..";
    }
  }
  ::globfree(&g);
  return found;
}

int32_t clsEncoding::getFileEncoding(const std::string& sFilePath) const {
  std::string content;
  if (!IsAnyFile(sFilePath) || !ReadWholeFile(sFilePath, &content)) return kAnsi;
  return getEncoding(content);
}

int32_t clsEncoding::getEncoding(std::string_view fStr) const {
  if (fStr.size() >= 3 && LeadingBytesValue(fStr.substr(0, 3)) == 0xEFBBBF) return kUtf8;
  if (fStr.size() >= 4 && LeadingBytesValue(fStr.substr(0, 4)) == -131072) return kUtf32LE;
  if (IsUtf8Pattern(fStr)) return kUtf8;
  return kAnsi;
}

int64_t clsEncoding::LeadingBytesValue(std::string_view text) const {
  switch (text.size()) {
    case 1:
      return ByteOf(text[0]);
    case 2:
    case 3:
      return LeadingBytesValue(text.substr(0, text.size() - 1)) * 256 + ByteOf(text.back());
    case 4: {
      // 64-bit arithmetic: a first pair such as 7F FF would overflow 32 bits here.
      int64_t high = LeadingBytesValue(text.substr(0, 2));
      if (high >= 32767) high -= 65536;
      return high * 65536 + LeadingBytesValue(text.substr(2, 2));
    }
    default:
      return 0;
  }
}

bool clsEncoding::IsUtf8Pattern(std::string_view text) const {
  bool found_sequence = false;
  size_t i = 0;
  while (i < text.size()) {
    unsigned b = ByteOf(text[i]);
    if (b < 128) {
      ++i;
      continue;
    }
    size_t len;
    if (b <= 223) {
      len = 2;
    } else if (b <= 239) {
      len = 3;
    } else if (b <= 247) {
      len = 4;
    } else if (b <= 251) {
      len = 5;
    } else if (b <= 253) {
      len = 6;
    } else {
      return false;
    }
    for (size_t k = 1; k < len; ++k) {
      if (i + k >= text.size()) return false;
      unsigned f = ByteOf(text[i + k]);
      if (f < 128 || f > 191) return false;
    }
    found_sequence = true;
    i += len;
  }
  return found_sequence;
}

std::string clsEncoding::UTF8toANSI(std::string_view aStr) const {
  std::string out;
  out.reserve(aStr.size());
  size_t i = 0;
  if (aStr.size() >= 3 && LeadingBytesValue(aStr.substr(0, 3)) == 0xEFBBBF) i = 3;
  while (i < aStr.size()) {
    unsigned b = ByteOf(aStr[i]);
    if (b < 128) {
      out.push_back(aStr[i]);
      ++i;
      continue;
    }
    if (b >= 254) {
      ++i;
      continue;
    }
    size_t len;
    int marker;
    if (b < 224) {
      len = 2, marker = 192;
    } else if (b < 240) {
      len = 3, marker = 224;
    } else if (b < 248) {
      len = 4, marker = 240;
    } else if (b < 252) {
      len = 5, marker = 248;
    } else {
      len = 6, marker = 252;
    }
    if (i + len > aStr.size()) break;  // cut off by the end of the text: dropped
    // Signed 64-bit: a stray continuation byte as lead, or an ASCII byte in a following
    // position, gives a negative payload, as the plain arithmetic always has.
    int64_t cp = (static_cast<int64_t>(b) - marker) * (int64_t{1} << (6 * (len - 1)));
    for (size_t k = 1; k < len; ++k) {
      int64_t part = static_cast<int64_t>(ByteOf(aStr[i + k])) - 128;
      cp += part * (int64_t{1} << (6 * (len - 1 - k)));
    }
    i += len;
    if (cp > 0xFFFE) continue;
    int byte = cp < 0 ? -1 : UnicodeToCp1252(static_cast<char32_t>(cp));
    out.push_back(byte < 0 ? '?' : static_cast<char>(byte));
  }
  return out;
}

std::string clsEncoding::ANSItoUTF8(std::string_view aStr) const { return Cp1252ToUtf8(aStr); }

bool clsEncoding::MakeFolders(const std::string& path) const {
  std::string p = path;
  if (!p.empty() && p.back() == '/') p.pop_back();
  const size_t slash = p.rfind('/');
  if (slash == std::string::npos) return true;
  const std::string folder = p.substr(0, slash + 1);
  if (FolderExists(folder)) return true;
  // Each step shortens the path, so the walk up ends at the root or at a relative first name.
  MakeFolders(folder);
  if (::mkdir(folder.c_str(), 0777) == 0) return true;
  // Another run may have made it in the meantime.
  return errno == EEXIST && FolderExists(folder);
}

}  // namespace fm

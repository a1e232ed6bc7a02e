/*
 * Swaps an environment variable for the lifetime of an object: the constructor writes the text to
 * a new file and points the variable at it, and the destructor restores the variable before it
 * deletes the file. The environment belongs to the whole process, so objects that overlap must end
 * in the reverse order of their creation.
 */
#include "db/freetds_conf.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/files.h"
#include "base/run_error.h"

namespace fm {

namespace {

constexpr const char* kVariable = "FREETDSCONF";

[[noreturn]] void Fail(const std::string& what) {
  throw RunError(kErrPathAccess, "Path/File access error (" + what + "): " + std::strerror(errno));
}

}  // namespace

PrivateFreeTdsConf::PrivateFreeTdsConf(const std::string& text, const std::string& tempFolder) {
  // folder_ stays empty, which tells the destructor that there is nothing to undo.
  if (text.empty()) return;
  std::string pattern = tempFolder + ".flyermill-tds-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) Fail("making a folder in " + tempFolder);
  folder_ = pattern;
  file_ = folder_ + "/freetds.conf";
  const int fd = ::open(file_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0 || !WriteAll(fd, text)) {
    // The clean-up calls may overwrite errno, which Fail puts into its message.
    const int saved = errno;
    if (fd >= 0) ::close(fd);
    ::unlink(file_.c_str());
    ::rmdir(folder_.c_str());
    errno = saved;
    Fail("writing " + file_);
  }
  ::close(fd);
  if (const char* earlier = std::getenv(kVariable)) {
    // Tells a variable that was set to an empty text from one that was not set.
    had_earlier_ = true;
    earlier_ = earlier;
  }
  ::setenv(kVariable, file_.c_str(), 1);
}

PrivateFreeTdsConf::~PrivateFreeTdsConf() {
  if (folder_.empty()) return;
  if (had_earlier_) {
    ::setenv(kVariable, earlier_.c_str(), 1);
  } else {
    ::unsetenv(kVariable);
  }
  ::unlink(file_.c_str());
  ::rmdir(folder_.c_str());
}

}  // namespace fm

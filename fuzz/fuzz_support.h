// Small helpers the fuzz targets share: a scratch folder for the files a target must write, and
// an in-memory file for the loaders that take a path.
#pragma once

#include <stdlib.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>

#include "config/error_log.h"
#include "config/settings.h"

namespace fm::fuzz {

// A fresh folder under TMPDIR (or /tmp), removed when the process ends. The name is kept on the
// heap for good, so that the exit handler can still read it after static objects are gone.
inline const std::string& ScratchFolder() {
  static const std::string* folder = [] {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/flyermill-fuzz-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
      std::perror("mkdtemp");
      std::abort();
    }
    auto* made = new std::string(pattern + "/");
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(ScratchFolder(), ignored);
    });
    return made;
  }();
  return *folder;
}

// Points the program folder (and so the settings file and both logs) at the scratch folder, so
// that nothing a target does lands beside the fuzzer.
inline void UseScratchProgramFolder() { SetLogPlace(ScratchFolder(), "fuzz"); }

// Removes the logs a run may have written, so that they do not grow without bound.
inline void ForgetLogs() {
  unlink((ScratchFolder() + "fuzz.err.log").c_str());
  unlink((ScratchFolder() + "fuzz.log").c_str());
}

// An anonymous in-memory file whose content is replaced by each Fill; Path names it for code
// that opens files by name.
class MemoryFile {
 public:
  MemoryFile() : fd_(memfd_create("fuzz-input", MFD_CLOEXEC)) {
    if (fd_ < 0) {
      std::perror("memfd_create");
      std::abort();
    }
  }
  ~MemoryFile() { close(fd_); }
  void Fill(const uint8_t* data, size_t size) {
    if (ftruncate(fd_, 0) != 0) std::abort();
    size_t done = 0;
    while (done < size) {
      ssize_t n = pwrite(fd_, data + done, size - done, static_cast<off_t>(done));
      if (n <= 0) std::abort();
      done += static_cast<size_t>(n);
    }
    lseek(fd_, 0, SEEK_SET);
  }
  int fd() const { return fd_; }
  std::string Path() const { return "/proc/self/fd/" + std::to_string(fd_); }

 private:
  int fd_;
};

// Traps when a property the code promises does not hold, so the fuzzer reports the input.
#define FUZZ_CHECK(condition)                                                            \
  do {                                                                                   \
    if (!(condition)) {                                                                  \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                                      \
    }                                                                                    \
  } while (0)

}  // namespace fm::fuzz

// Test support: a fresh folder of a test's own, removed with all it holds when the object goes.
#pragma once

#include <string>

namespace fm {

class TempFolder {
 public:
  // Under $TMPDIR (else /tmp), named after `prefix`. Throws std::runtime_error when no folder can
  // be made, which fails the test that asked.
  explicit TempFolder(const std::string& prefix = "fm-test");
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::string& path() const { return path_; }  // ends in "/"
  // The path of `name` inside the folder.
  std::string operator/(const std::string& name) const { return path_ + name; }

 private:
  std::string path_;
};

}  // namespace fm

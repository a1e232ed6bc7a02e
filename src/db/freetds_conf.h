// Internal to src/db: a FreeTDS configuration of the program's own, for the connects made while
// it stands. FreeTDS checks a server's certificate only against the trusted authorities its
// configuration file names, and an ODBC connection string cannot name them; so for "db ca file"
// the program writes a freetds.conf into a private folder and points FREETDSCONF at it.
#pragma once

#include <string>

namespace fm {

class PrivateFreeTdsConf {
 public:
  // Writes `text` (FreeTdsConfText) into a folder of its own under `tempFolder`; nothing for an
  // empty text. Throws RunError when the file cannot be written: a login that should check the
  // certificate must not go ahead without the check.
  PrivateFreeTdsConf(const std::string& text, const std::string& tempFolder);
  // Removes the file and its folder, and gives FREETDSCONF back its earlier value.
  ~PrivateFreeTdsConf();
  PrivateFreeTdsConf(const PrivateFreeTdsConf&) = delete;
  PrivateFreeTdsConf& operator=(const PrivateFreeTdsConf&) = delete;

 private:
  std::string folder_, file_;
  bool had_earlier_ = false;
  std::string earlier_;
};

}  // namespace fm

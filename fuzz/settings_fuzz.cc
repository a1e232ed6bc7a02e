// The settings file: any bytes as the .ini next to the program.
#include <fcntl.h>
#include <unistd.h>

#include "config/settings.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fm::fuzz::UseScratchProgramFolder();
  const std::string ini = fm::fuzz::ScratchFolder() + "fuzz.ini";
  const int fd = open(ini.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  FUZZ_CHECK(fd >= 0);
  FUZZ_CHECK(write(fd, data, size) == static_cast<ssize_t>(size));
  close(fd);

  fm::Settings s;
  s.AppPath = fm::LogFolder();
  s.ProgramName = fm::LogProgramName();
  if (fm::LoadSettings(s)) {
    // Every folder a run writes to or reads from is absolute once the settings are read.
    for (const std::string* folder : {&s.DatabasePath, &s.BrochurePath, &s.DocPath, &s.TempPath}) {
      FUZZ_CHECK(!folder->empty() && (*folder)[0] == '/');
    }
    FUZZ_CHECK(!s.DbProvider.empty());
  }
  fm::fuzz::ForgetLogs();
  return 0;
}

// The process-wide settings of one run, read from the settings file next to the program.
#pragma once

#include <string>

namespace fm {

struct Settings {
  std::string AppPath;      // folder of the program file, ending in "/"
  std::string ProgramName;  // program file name without extension: names the .ini and the logs
  std::string DatabasePath;
  std::string BrochurePath;
  std::string DocPath;
  std::string TempPath;
  std::string AgentPhotoPath;
  std::string DbServer;
  std::string DbUser;
  std::string DbPassword;
  std::string SiteHost;
  std::string SiteDisplayName;
  std::string QrServiceBase;
  std::string WebRoot;     // "web root": when set, the only web root candidate
  std::string DbProvider;  // "db provider": "sqlserver" (default) or "sqlite"
};

// The settings of this process. Filled by LoadSettings; tests fill it directly.
Settings& Config();

// Reads AppPath + ProgramName + ".ini" into Config(). On a missing file or required folder it
// writes one error-log line and returns false; the caller then ends the run with no answer.
// After a load the four folders and a set WebRoot are absolute (a value not beginning with "/"
// gets AppPath in front), TempPath defaults to $TMPDIR (else "/tmp") + "/", and an empty
// DbProvider reads "sqlserver".
bool LoadSettings();

}  // namespace fm

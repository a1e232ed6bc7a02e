// The settings of a site, read from the settings file next to the program.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace fm {

constexpr double kDefaultDbTimeoutSeconds = 20;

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
  std::string DbProvider;  // "db provider": "sqlserver" (default) or "sqlite"; see KnownDbProvider
  // "db ca file": the trusted authorities a SQL Server's certificate must be signed by; empty
  // leaves the certificate unchecked (FreeTDS checks none unless it is given some).
  std::string DbCaFile;
  // "db timeout": the most a request waits for its catalog in all, connection attempts, retries
  // and statements together.
  double DbTimeoutSeconds = kDefaultDbTimeoutSeconds;
  // "db encrypt": false only when the setting says no; the SQL Server login then travels in clear
  // to a server that cannot encrypt.
  bool DbEncrypt = true;
  // "write pdf": true only when the setting says yes; a one-page US Letter PDF holding the
  // full-size JPEG is then saved beside each full-size brochure.
  bool WritePdf = false;
  // "fastcgi max requests": a FastCGI worker ends by itself after this many requests, for its
  // process manager to start a fresh one; 0 means no limit.
  int64_t FastCgiMaxRequests = 0;
};

// True for the "db provider" values the program knows: "sqlserver" and "sqlite", in any letter
// case, blanks around them ignored. A request under any other value reads no catalog.
bool KnownDbProvider(const std::string& value);

// A line that reading the settings file gives the error log: number and message.
struct SettingsNote {
  int32_t number;
  std::string message;
};

// Reads s.AppPath + s.ProgramName + ".ini" into `s` (every other field is set afresh). The
// driver loads the settings for each request and hands them, or the part each layer needs, down
// to the code that uses them; nothing below the driver reads settings of its own. One "key=value" a
// line; blanks (spaces, tabs) around the key and the value are no part of them, keys match in any
// letter case, and a line that starts with ";", "#" or "[" is a remark. A key no setting has writes
// one line naming the known key nearest to it. A file unchanged since the last load (device, inode,
// size, modification time) is not parsed again: its settings are taken as they were read, and the
// lines its unknown keys and unusable values gave are written again, as a fresh read writes them.
// On a missing file or required folder it writes one error-log line and returns false; the caller
// then ends the run with no answer. After a load the four folders and a set WebRoot are absolute (a
// value not beginning with "/" gets AppPath in front), every folder setting that is set ends in
// "/", TempPath defaults to $TMPDIR (else "/tmp") + "/", and an empty DbProvider reads
// "sqlserver" (a value that is no known provider is named in one error-log line); a relative
// DbCaFile lies under AppPath. A "db timeout", "db encrypt", "write pdf" or "fastcgi max requests"
// value that cannot be read keeps its safe default (20 seconds; encryption required; no PDF; no
// limit) and is named in one error-log line. With `lines`, the lines go there instead of the error
// log.
bool LoadSettings(Settings& s, std::vector<SettingsNote>* lines = nullptr);

}  // namespace fm

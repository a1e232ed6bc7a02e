/*
 * Loads the run's settings from key=value lines into one object shared by every caller of Config.
 * LoadSettings resets that object, fills it through SettingFor, then checks the required folders
 * and completes the rest. AppPath and ProgramName must be set beforehand, since they give the
 * file's path and are the only fields carried over the reset.
 */
#include "driver/settings.h"

#include <cstdlib>
#include <string_view>

#include "base/files.h"
#include "base/text.h"
#include "driver/error_log.h"

namespace fm {

namespace {

// The settings file is a few lines; anything far larger is not a settings file.
constexpr size_t kMaxSettingsFile = size_t(1) << 20;

// Returns a pointer into `s`, or null for an unknown key, whose line is then ignored. AppPath and
// ProgramName have no key here, so the file cannot change them.
std::string* SettingFor(Settings& s, const std::string& key) {
  const struct {
    const char* key;
    std::string Settings::*field;
  } kKeys[] = {
      {"database path", &Settings::DatabasePath},
      {"brochure path", &Settings::BrochurePath},
      {"doc path", &Settings::DocPath},
      {"temp path", &Settings::TempPath},
      {"agent photo path", &Settings::AgentPhotoPath},
      {"db server", &Settings::DbServer},
      {"db user", &Settings::DbUser},
      {"db password", &Settings::DbPassword},
      {"site host", &Settings::SiteHost},
      {"site display name", &Settings::SiteDisplayName},
      {"qr service base", &Settings::QrServiceBase},
      {"web root", &Settings::WebRoot},
      {"db provider", &Settings::DbProvider},
  };
  for (const auto& k : kKeys) {
    if (key == k.key) return &(s.*k.field);
  }
  return nullptr;
}

// A folder value that does not begin with "/" lies under the program folder.
void MakeAbsolute(const std::string& app_path, std::string* folder) {
  // With AppPath "/srv/app/", "out/" becomes "/srv/app/out/"; an empty value becomes AppPath
  // itself.
  if (folder->empty() || (*folder)[0] != '/') *folder = app_path + *folder;
}

}  // namespace

Settings& Config() {
  static Settings settings;
  return settings;
}

bool LoadSettings() {
  Settings& s = Config();
  Settings fresh;
  fresh.AppPath = s.AppPath;
  fresh.ProgramName = s.ProgramName;
  s = fresh;

  std::string text;
  const std::string path = s.AppPath + s.ProgramName + ".ini";
  if (!IsOrdinaryFile(path) || !ReadWholeFile(path, &text, kMaxSettingsFile)) {
    LogError(0, "No INI file found");
    return false;
  }
  std::string_view body = text;
  // A file saved by an editor that marks UTF-8 starts with a byte-order mark that is no part of
  // the first key.
  if (body.substr(0, 3) == "\xEF\xBB\xBF") body.remove_prefix(3);
  // The split is at the first "=", so a value may contain more of them. Blanks around it are not
  // trimmed: "temp path =x" gives the key "temp path ", which matches no setting. A repeated key
  // keeps its last value.
  ForEachLine(body, [&s](std::string_view line) {
    size_t eq = line.find('=');
    if (eq == std::string_view::npos) return;
    if (std::string* setting = SettingFor(s, LCase(line.substr(0, eq)))) {
      *setting = std::string(line.substr(eq + 1));
    }
  });

  // The required folders are tested before MakeAbsolute, which would turn an empty value into
  // AppPath and hide that it was not set.
  if (s.DatabasePath.empty()) {
    LogError(0, "No Database Path setting in INI file");
    return false;
  }
  if (s.BrochurePath.empty()) {
    LogError(0, "No Brochure Path setting in INI file");
    return false;
  }
  if (s.DocPath.empty()) {
    LogError(0, "No Doc Path setting in INI file");
    return false;
  }
  if (s.TempPath.empty()) {
    const char* tmpdir = std::getenv("TMPDIR");
    s.TempPath = std::string(tmpdir && *tmpdir ? tmpdir : "/tmp") + "/";
  }
  MakeAbsolute(s.AppPath, &s.DatabasePath);
  MakeAbsolute(s.AppPath, &s.BrochurePath);
  MakeAbsolute(s.AppPath, &s.DocPath);
  MakeAbsolute(s.AppPath, &s.TempPath);
  // An empty WebRoot has to stay empty, because that is what marks it as not set.
  if (!s.WebRoot.empty()) MakeAbsolute(s.AppPath, &s.WebRoot);
  if (s.DbProvider.empty()) s.DbProvider = "sqlserver";
  return true;
}

}  // namespace fm

#include "config/settings.h"

#include <time.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <string_view>
#include <utility>
#include <vector>

#include "base/files.h"
#include "base/numeric.h"
#include "base/text.h"
#include "config/error_log.h"

namespace fm {

namespace {

// The settings file is a few lines; anything far larger is not a settings file.
constexpr size_t kMaxSettingsFile = size_t(1) << 20;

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

// Settings that are not texts: read from the file's values once all lines are in.
struct TypedValues {
  std::string db_timeout;
  std::string db_encrypt;
  std::string write_pdf;
  std::string fastcgi_max_requests;
};

// An error-log line a settings file gives: number and message.
struct Note {
  int32_t number;
  std::string message;
};

// An on/off setting: 1 for yes, 0 for no, -1 for a value that says neither.
int OnOff(const std::string& text) {
  const std::string value = LCase(Trim(text));
  if (value == "no" || value == "false" || value == "off" || value == "0") return 0;
  if (value == "yes" || value == "true" || value == "on" || value == "1") return 1;
  return -1;
}

void ReadTyped(const TypedValues& v, Settings* s, std::vector<Note>* notes) {
  const auto LogError = [notes](int32_t number, std::string message) {
    notes->push_back(Note{number, std::move(message)});
  };
  if (!v.db_timeout.empty()) {
    const std::string text = Trim(v.db_timeout);
    double seconds = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), seconds);
    if (!text.empty() && ec == std::errc() && end == text.data() + text.size() && seconds >= 1 &&
        seconds <= 3600) {
      s->DbTimeoutSeconds = seconds;
    } else {
      LogError(0, "Unusable db timeout setting \"" + v.db_timeout +
                      "\": " + IntText(static_cast<int64_t>(kDefaultDbTimeoutSeconds)) +
                      " seconds used (give seconds from 1 to 3600)");
    }
  }
  if (!v.db_encrypt.empty()) {
    const int on = OnOff(v.db_encrypt);
    if (on == 0) {
      s->DbEncrypt = false;
    } else if (on < 0) {
      LogError(0, "Unusable db encrypt setting \"" + v.db_encrypt +
                      "\": encryption required (give yes or no)");
    }
  }
  if (!v.write_pdf.empty()) {
    const int on = OnOff(v.write_pdf);
    if (on == 1) {
      s->WritePdf = true;
    } else if (on < 0) {
      LogError(
          0, "Unusable write pdf setting \"" + v.write_pdf + "\": no PDF written (give yes or no)");
    }
  }
  if (!v.fastcgi_max_requests.empty()) {
    const std::string text = Trim(v.fastcgi_max_requests);
    int64_t count = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), count);
    if (!text.empty() && ec == std::errc() && end == text.data() + text.size() && count >= 0) {
      s->FastCgiMaxRequests = count;
    } else {
      LogError(0, "Unusable fastcgi max requests setting \"" + v.fastcgi_max_requests +
                      "\": no limit (give a whole number, 0 for no limit)");
    }
  }
}

// The last settings file read whole: what it gave, and the file it was.
struct LastLoad {
  bool valid = false;
  FileIdentity file;
  std::string path;
  std::string tmpdir;
  Settings settings;
  std::vector<Note> notes;
};

LastLoad& Last() {
  static LastLoad last;
  return last;
}

std::string TmpdirValue() {
  const char* tmpdir = std::getenv("TMPDIR");
  return tmpdir ? std::string(tmpdir) : std::string();
}

// A folder value that does not begin with "/" lies under the program folder.
void MakeAbsolute(const std::string& app_path, std::string* folder) {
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
  LogFileScope log_file(path);
  FileIdentity file;
  LastLoad& last = Last();
  if (last.valid && IsOrdinaryFile(path) && IdentityOf(path, &file) && file == last.file &&
      last.path == path && last.tmpdir == TmpdirValue()) {
    s = last.settings;
    for (const Note& note : last.notes) LogError(note.number, note.message);
    return true;
  }
  last.valid = false;
  // Taken before the read: a file written over while it is read is read again next time.
  const bool identified = IdentityOf(path, &file);
  if (!IsOrdinaryFile(path) || !ReadWholeFile(path, &text, kMaxSettingsFile)) {
    LogError(0, "No INI file found");
    return false;
  }
  // Read as UTF-8 (a byte-order mark dropped, as no part of the first key), or as Windows-1252
  // when the bytes are not UTF-8, as an editor of old saved it.
  const std::string decoded = TextFileToUtf8(text);
  std::string_view body = decoded;
  TypedValues typed;
  ForEachLine(body, [&s, &typed](std::string_view line) {
    size_t eq = line.find('=');
    if (eq == std::string_view::npos) return;
    const std::string key = LCase(line.substr(0, eq));
    if (std::string* setting = SettingFor(s, key)) {
      *setting = std::string(line.substr(eq + 1));
    } else if (key == "db timeout") {
      typed.db_timeout = std::string(line.substr(eq + 1));
    } else if (key == "db encrypt") {
      typed.db_encrypt = std::string(line.substr(eq + 1));
    } else if (key == "write pdf") {
      typed.write_pdf = std::string(line.substr(eq + 1));
    } else if (key == "fastcgi max requests") {
      typed.fastcgi_max_requests = std::string(line.substr(eq + 1));
    }
  });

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
  if (!s.WebRoot.empty()) MakeAbsolute(s.AppPath, &s.WebRoot);
  if (s.DbProvider.empty()) s.DbProvider = "sqlserver";
  std::vector<Note> notes;
  ReadTyped(typed, &s, &notes);
  for (const Note& note : notes) LogError(note.number, note.message);
  // A file changed within the clock's last tick could change again under the same identity: it
  // is kept only once its modification and change times lie safely in the past.
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  const int64_t now_ns = static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
  if (identified && std::max(file.mtime_ns, file.ctime_ns) < now_ns - 2000000000) {
    last.file = file;
    last.path = path;
    last.tmpdir = TmpdirValue();
    last.settings = s;
    last.notes = std::move(notes);
    last.valid = true;
  }
  return true;
}

}  // namespace fm

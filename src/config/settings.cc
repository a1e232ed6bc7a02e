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

// Settings that are not texts: read from the file's values once all lines are in.
struct TypedValues {
  std::string db_timeout;
  std::string db_encrypt;
  std::string write_pdf;
  std::string fastcgi_max_requests;
};

// Every key the settings file knows, and where its value goes: a text setting as written (less
// the blanks at its ends), a typed one into TypedValues to be read once all lines are in. An
// unknown key is named against this table, so a new setting is added here and nowhere else.
struct KnownKey {
  const char* key;
  std::string Settings::*text = nullptr;
  std::string TypedValues::*typed = nullptr;
};
constexpr KnownKey kKnownKeys[] = {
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
    {"db ca file", &Settings::DbCaFile},
    {"db timeout", nullptr, &TypedValues::db_timeout},
    {"db encrypt", nullptr, &TypedValues::db_encrypt},
    {"write pdf", nullptr, &TypedValues::write_pdf},
    {"fastcgi max requests", nullptr, &TypedValues::fastcgi_max_requests},
};

// The number of single-character insertions, deletions and replacements between two texts.
size_t EditDistance(std::string_view a, std::string_view b) {
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

// The known key nearest to a key the table lacks (the first of equally near ones).
const char* ClosestKnownKey(std::string_view key) {
  const char* closest = kKnownKeys[0].key;
  size_t best = EditDistance(key, closest);
  for (const KnownKey& k : kKnownKeys) {
    const size_t distance = EditDistance(key, k.key);
    if (distance < best) {
      best = distance;
      closest = k.key;
    }
  }
  return closest;
}

// Blanks (spaces and tabs) around a key or a value are the file's layout, not part of them.
std::string_view WithoutBlanks(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

using Note = SettingsNote;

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

// The last settings file read whole: what it gave, and the file it was. Kept for the process,
// as the file it stands for is the process's: it holds no request's state.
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

bool KnownDbProvider(const std::string& value) {
  const std::string name = LCase(Trim(value));
  return name == "sqlserver" || name == "sqlite";
}

bool LoadSettings(Settings& s, std::vector<SettingsNote>* lines) {
  const auto Write = [lines](const Note& note) {
    if (lines) {
      lines->push_back(note);
    } else {
      LogError(note.number, note.message);
    }
  };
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
    for (const Note& note : last.notes) Write(note);
    return true;
  }
  last.valid = false;
  // Taken before the read: a file written over while it is read is read again next time.
  const bool identified = IdentityOf(path, &file);
  if (!IsOrdinaryFile(path) || !ReadWholeFile(path, &text, kMaxSettingsFile)) {
    Write({0, "No INI file found"});
    return false;
  }
  // Read as UTF-8 (a byte-order mark dropped, as no part of the first key), or as Windows-1252
  // when the bytes are not UTF-8, as an editor of old saved it.
  const std::string decoded = TextFileToUtf8(text);
  std::string_view body = decoded;
  TypedValues typed;
  std::vector<Note> notes;
  ForEachLine(body, [&s, &typed, &notes](std::string_view line) {
    line = WithoutBlanks(line);
    // Remarks and section headers are no settings, whatever they hold.
    if (line.empty() || line[0] == ';' || line[0] == '#' || line[0] == '[') return;
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos) return;
    const std::string_view written = WithoutBlanks(line.substr(0, eq));
    const std::string key = LCase(written);
    const std::string value(WithoutBlanks(line.substr(eq + 1)));
    for (const KnownKey& k : kKnownKeys) {
      if (key != k.key) continue;
      if (k.text) s.*k.text = value;
      if (k.typed) typed.*k.typed = value;
      return;
    }
    // The value is not repeated: it may be a password.
    notes.push_back(
        {0, key.empty() ? std::string("Unknown setting \"\": ignored (a line starts with \"=\")")
                        : "Unknown setting \"" + std::string(written) +
                              "\": ignored (did you mean \"" + ClosestKnownKey(key) + "\"?)"});
  });
  for (const Note& note : notes) Write(note);

  for (const auto& [folder, missing] :
       {std::pair{&s.DatabasePath, "No Database Path setting in INI file"},
        std::pair{&s.BrochurePath, "No Brochure Path setting in INI file"},
        std::pair{&s.DocPath, "No Doc Path setting in INI file"}}) {
    if (folder->empty()) {
      Write({0, missing});
      return false;
    }
  }
  if (s.TempPath.empty()) {
    const char* tmpdir = std::getenv("TMPDIR");
    s.TempPath = std::string(tmpdir && *tmpdir ? tmpdir : "/tmp") + "/";
  }
  for (std::string* folder : {&s.DatabasePath, &s.BrochurePath, &s.DocPath, &s.TempPath}) {
    MakeAbsolute(s.AppPath, folder);
  }
  if (!s.WebRoot.empty()) MakeAbsolute(s.AppPath, &s.WebRoot);
  if (!s.DbCaFile.empty()) MakeAbsolute(s.AppPath, &s.DbCaFile);
  // A folder is a folder whether or not its value ends with a separator: the paths below are
  // the folder's followed by a file name.
  for (std::string* folder :
       {&s.DatabasePath, &s.BrochurePath, &s.DocPath, &s.TempPath, &s.AgentPhotoPath, &s.WebRoot}) {
    if (!folder->empty() && folder->back() != '/') *folder += '/';
  }
  if (s.DbProvider.empty()) s.DbProvider = "sqlserver";
  const size_t typed_from = notes.size();
  // A misspelt provider must not quietly mean one of the two: the requests then read no catalog.
  if (!KnownDbProvider(s.DbProvider))
    notes.push_back(Note{0, "Unusable db provider setting \"" + s.DbProvider +
                                "\": no catalog is read (give sqlserver or sqlite)"});
  ReadTyped(typed, &s, &notes);
  for (size_t i = typed_from; i < notes.size(); ++i) Write(notes[i]);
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

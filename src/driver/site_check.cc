/*
 * Checks a site's set-up step by step and prints a line with a remedy for each problem found.
 * RunSiteCheck loads the settings into a RequestContext, then passes that context or its settings,
 * with one shared Problems counter, to the separate checks. A check that finds something reports
 * it and lets the later ones run, so one run shows as much as possible; only unusable settings end
 * it early. Access is tested for the effective user of the process, so the result holds for the
 * account that runs it.
 */
#include "driver/site_check.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/files.h"
#include "base/numeric.h"
#include "base/run_error.h"
#include "base/text.h"
#include "codec/picture.h"
#include "config/error_log.h"
#include "config/settings.h"
#include "db/connection.h"
#include "db/query.h"
#include "driver/request_context.h"
#include "listing/catalog_columns.h"
#include "listing/web_address.h"
#include "render/layout.h"
#include "surface/font.h"

namespace fm {

namespace {

// The lines found so far; each is one problem and what to do about it.
class Problems {
 public:
  // Flushing after each line keeps earlier findings visible while a later check waits, for
  // instance on a database server that does not answer.
  void Add(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
    ++count_;
  }
  int count() const { return count_; }

 private:
  int count_ = 0;
};

// Falls back to the number, such as "uid 1001", when the effective user has no password entry.
std::string UserName() {
  const passwd* entry = ::getpwuid(::geteuid());
  return entry ? std::string(entry->pw_name) : "uid " + IntText(::geteuid());
}

// Asked of the user running the check, as the web server's user will be asked.
bool UserMay(const std::string& path, int mode) {
  // AT_EACCESS tests with the effective ids, the same user that UserName prints; without it
  // faccessat would use the real ids.
  return ::faccessat(AT_FDCWD, path.c_str(), mode, AT_EACCESS) == 0;
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

void CheckSettingsLines(const std::vector<SettingsNote>& lines, const std::string& ini,
                        Problems& problems) {
  for (const SettingsNote& line : lines) {
    problems.Add("settings: " + line.message + " in " + ini);
  }
}

// A folder the program reads (or writes, with `write`) for the user running the check.
void CheckFolder(const char* setting, const std::string& folder, bool write, Problems& problems) {
  // Adds at most one problem per folder, because each test makes sense only once the one before it
  // has passed.
  const std::string what = std::string(setting) + ": the folder " + folder;
  struct stat st;
  if (::stat(folder.c_str(), &st) != 0) {
    problems.Add(what + " does not exist: create it" +
                 (write ? ", writable for " + UserName() : std::string()) + ", or correct " +
                 Quoted(setting));
    return;
  }
  if (!FolderExists(folder)) {
    problems.Add(what + " is not a folder: correct " + Quoted(setting));
    return;
  }
  // Reading a folder takes both bits: r to list its names and x to reach the files in it.
  if (!UserMay(folder, R_OK | X_OK)) {
    problems.Add(what + " cannot be read by " + UserName() + ": give that user read access (r-x)");
  } else if (write && !UserMay(folder, W_OK)) {
    problems.Add(what + " is not writable for " + UserName() +
                 ": give that user write access (chown " + UserName() + " " + folder + ")");
  }
}

void CheckFolders(RequestContext& request, Problems& problems) {
  const Settings& s = request.settings;
  CheckFolder("brochure path", s.BrochurePath, true, problems);
  CheckFolder("temp path", s.TempPath, true, problems);
  CheckFolder("doc path", s.DocPath, false, problems);
  if (!s.AgentPhotoPath.empty()) {
    // This value is joined to AppPath here, while the other folders are used as the settings hold
    // them.
    CheckFolder("agent photo path", s.AppPath + s.AgentPhotoPath, false, problems);
  }
  // The database folder matters only for a catalog kept in a SQLite file.
  if (request.catalog().sqlite()) CheckFolder("database path", s.DatabasePath, false, problems);
  if (!s.WebRoot.empty()) {
    CheckFolder("web root", s.WebRoot, false, problems);
  } else if (request.webRoot().Path().empty()) {
    problems.Add(
        "web root: not set, and none of /var/www/KOVA/wwwroot/, /srv/www/KOVA/wwwroot/, "
        "/var/www/html/ holds a file: set \"web root\" to the folder that holds photo/");
  } else {
    // The label differs from the setting's name to show that this folder was found by looking and
    // not configured.
    CheckFolder("web root (found, not set)", request.webRoot().Path(), false, problems);
  }
  // The logs: written where they are, or made in the program folder.
  for (const char* ending : {".err.log", ".log"}) {
    const std::string log = s.AppPath + s.ProgramName + ending;
    // An existing log needs write access to the file itself; one not yet made needs write access
    // to the folder it would be created in.
    const bool may = IsAnyFile(log) ? UserMay(log, W_OK) : UserMay(s.AppPath, W_OK);
    if (!may) {
      problems.Add("logs: " + log + " cannot be written by " + UserName() +
                   ": create it and give that user write access (its lines are then lost)");
    }
  }
}

// The tables and columns the lookups read, and the banner columns the layouts name.
std::vector<CatalogTable> ColumnsToCheck() {
  std::vector<CatalogTable> tables = CatalogColumnsRead();
  for (const LayoutTable& layout : AllLayouts()) {
    if (layout.features.heading_kind != HeadingKind::kBanner) continue;
    // The registry's strings live as long as the program.
    const char* banner = layout.features.banner.column.c_str();
    // Only the "property" table gets the banner columns, so CheckCatalog tests them along with the
    // columns the lookups read.
    for (CatalogTable& table : tables) {
      if (std::string(table.name) == "property") table.columns.push_back(banner);
    }
  }
  return tables;
}

void CheckCatalog(RequestContext& request, Problems& problems) {
  const Settings& s = request.settings;
  // User and password stay empty in this string, as Open receives them separately below.
  const std::string location = ConnectionString("KOVA", s.DbServer, "", "");
  const bool sqlite = request.catalog().sqlite();
  // The file is looked at before connecting, so that a missing or unreadable one gets its own
  // remedy. SQLite by default creates a database that is not there, so opening alone would not
  // reliably show the mistake.
  if (sqlite) {
    const std::string file = SqliteFile(ParseAdo(location), s.DatabasePath);
    if (!IsAnyFile(file)) {
      problems.Add("catalog: the file " + file + " does not exist: build it (sqlite3 " + file +
                   " < catalog.sql, docs/catalog.md) or correct \"database path\"");
      return;
    }
    if (!UserMay(file, R_OK)) {
      problems.Add("catalog: the file " + file + " cannot be read by " + UserName() +
                   ": give that user read access");
      return;
    }
  }
  request.NewCatalogSession();
  ConnectionHandle conn = std::make_unique<Connection>(request.catalog());
  try {
    conn->Open(location, s.DbUser, s.DbPassword);
  } catch (const RunError& e) {
    const std::string server = s.DbServer.empty() ? ".\\sqlexpress" : s.DbServer;
    problems.Add(sqlite
                     ? "catalog: cannot be opened: " + IntText(e.number()) + ": " +
                           e.description() + ": check the file and the SQLite ODBC driver"
                     : "catalog: the SQL Server " + server +
                           " was not reached within db timeout (" + NumberText(s.DbTimeoutSeconds) +
                           " s): " + IntText(e.number()) + ": " + e.description() +
                           ": check \"db server\", \"db user\", \"db password\" and that "
                           "the server is up");
    // Without a connection every table would be reported as unreadable, so the one line about the
    // server or driver stands for them all.
    return;
  }
  // A statement that reads no row asks only whether the names are there.
  for (const CatalogTable& table : ColumnsToCheck()) {
    try {
      QueryFirstRow(conn, std::string("SELECT * FROM ") + table.name + " WHERE 1=0", {});
    } catch (const RunError& e) {
      problems.Add(std::string("catalog: the table ") + table.name + " cannot be read (" +
                   e.description() + "): create it as docs/catalog.md shows");
      // The columns of an unreadable table are skipped; otherwise a single missing table would
      // give a line for each of them.
      continue;
    }
    for (const char* column : table.columns) {
      try {
        // One statement per column lets each missing column be named, where a joint SELECT would
        // fail as a whole. The square brackets keep the name an identifier in both SQL Server and
        // SQLite; SQLite may take an unknown name in double quotes as a string and report no
        // error.
        QueryFirstRow(conn,
                      std::string("SELECT [") + column + "] FROM " + table.name + " WHERE 1=0", {});
      } catch (const RunError&) {
        problems.Add(std::string("catalog: the column ") + table.name + "." + column +
                     " is missing: add it as docs/catalog.md shows");
      }
    }
  }
  CloseConnection(conn);
}

// Each picture passes three tests in turn: it is there, it can be read, and it decodes. The first
// failure is the only one reported for it. A picture used by two layouts is tested, and if need be
// reported, under each.
void CheckLayoutPictures(const Settings& settings, Problems& problems) {
  for (const LayoutTable& layout : AllLayouts()) {
    for (const std::string& name : PicturesLoaded(layout)) {
      const std::string path = settings.AppPath + name;
      const std::string what = "layout " + layout.name + ": the picture " + path;
      if (!IsOrdinaryFile(path)) {
        problems.Add(what +
                     " is missing: copy it into the program folder (cmake --install or "
                     "the release's site folder)");
        continue;
      }
      if (!UserMay(path, R_OK)) {
        problems.Add(what + " cannot be read by " + UserName() + ": give that user read access");
        continue;
      }
      try {
        // The decoded picture is dropped; what counts is whether loading throws.
        LoadPicture(path);
      } catch (const RunError& e) {
        problems.Add(what + " is no picture the program can draw (" + e.description() +
                     "): copy the release's file again");
      }
    }
  }
}

// The Debian package of a stand-in face (docs/fonts.md).
std::string PackageOf(const std::string& family) {
  // The match is by prefix, so "Liberation Serif" gives "fonts-liberation". An empty result means
  // that no package is known, and CheckFonts then leaves out the apt-get hint.
  if (StartsWithNoCase(family, "Liberation")) return "fonts-liberation";
  if (StartsWithNoCase(family, "PT Sans")) return "fonts-paratype";
  return "";
}

void CheckFonts(const Settings& settings, Problems& problems) {
  for (const LayoutTable& layout : AllLayouts()) {
    for (const FaceAsked& asked : FacesAsked(layout)) {
      const std::string style = asked.bold && asked.italic ? "bold italic"
                                : asked.bold               ? "bold"
                                : asked.italic             ? "italic"
                                                           : "regular";
      const std::string what =
          "layout " + layout.name + ": the face \"" + asked.face + "\" " + style;
      const std::string family =
          ResolveFontFamily(asked.face, asked.bold ? 700 : 400, asked.italic);
      const std::vector<std::string> intended = IntendedFamilies(asked.face);
      bool as_meant = false;
      for (const std::string& name : intended) as_meant = as_meant || SameFamily(name, family);
      if (as_meant) continue;
      std::string remedy = "copy the face's files into " + settings.AppPath + "fonts/";
      if (intended.size() > 1) {
        const std::string package = PackageOf(intended[1]);
        remedy = "install its stand-in " + intended[1] +
                 (package.empty() ? std::string() : " (apt-get install " + package + ")") + " or " +
                 remedy;
      }
      problems.Add(what +
                   (family.empty() ? " finds no font at all"
                                   : " is drawn with the fallback \"" + family + "\"") +
                   ", so texts move or are hidden: " + remedy + " (docs/fonts.md)");
    }
  }
}

// "http://host[:port]" or "https://host[:port]": the program appends the chart's path.
bool IsServiceBase(const std::string& base) {
  std::string rest;
  for (const char* scheme : {"http://", "https://"}) {
    // At most one scheme can match, in upper or lower case. `rest` stays empty when none does or
    // when nothing follows it, and both are refused next.
    if (StartsWithNoCase(base, scheme)) rest = base.substr(std::string(scheme).size());
  }
  if (rest.empty() || rest.find_first_of("/?#@ \t") != std::string::npos) return false;
  std::string host = rest;
  // The brackets keep the address's own colons apart from the one before the port: "[::1]:8443"
  // splits into host "[::1]" and rest ":8443". Empty brackets are refused, as is anything but a
  // port after them.
  if (rest[0] == '[') {  // an IPv6 address
    const size_t close = rest.find(']');
    if (close == std::string::npos || close == 1) return false;
    host = rest.substr(0, close + 1);
    rest = rest.substr(close + 1);
    if (!rest.empty() && rest[0] != ':') return false;
  } else {
    const size_t colon = rest.find(':');
    host = rest.substr(0, colon);
    rest = colon == std::string::npos ? "" : rest.substr(colon);
  }
  if (host.empty()) return false;
  if (!rest.empty()) {
    const std::string port = rest.substr(1);
    const std::optional<int32_t> number = ToInt32(NumericValue(port));
    // Comparing the number's text with the input accepts only plain digits: "8443" passes, while
    // "080" reads as 80 and is refused. A bare colon, as in "host:", fails here too.
    if (!number || IntText(*number) != port || *number < 1 || *number > 65535) return false;
  }
  return true;
}

// The address and the converter are checked independently, so both can be reported in one run.
// Only the form of the address is tested; no connection is made to the service.
void CheckQrRoad(const Settings& settings, Problems& problems) {
  const std::string& base = settings.QrServiceBase;
  if (base.empty()) return;  // the built-in encoder needs nothing of the site
  if (!IsServiceBase(base)) {
    problems.Add("qr service base: " + Quoted(base) +
                 " is no scheme and host (such as http://charts.example.com or "
                 "https://host:8443, without a path): correct it, or leave it empty to draw the "
                 "code in the program");
  }
  const std::string converter = settings.AppPath + "png2bmp";
  if (!IsOrdinaryFile(converter)) {
    problems.Add("qr service base: the converter " + converter +
                 " is missing, so no QR code is drawn: install png2bmp beside the program");
  } else if (!UserMay(converter, X_OK)) {
    problems.Add("qr service base: the converter " + converter + " cannot be run by " + UserName() +
                 ": make it executable (chmod 0755)");
  }
}

}  // namespace

int RunSiteCheck() {
  RequestContext request;
  // There is no web request to describe here, so the log's request source is a fixed word.
  request.log.SetRequestSource([] { return std::string("check"); });
  const std::string ini = request.settings.AppPath + request.settings.ProgramName + ".ini";
  std::vector<SettingsNote> lines;
  Problems problems;
  // The notes are printed on failure as well, since they may tell why the load failed. The result
  // is then 2, whatever the number of notes.
  if (!request.LoadSettings(&lines)) {
    CheckSettingsLines(lines, ini, problems);
    // A file that exists but cannot be read by this user is named as such, because its remedy is
    // access rights and not its contents.
    const std::string why = IsOrdinaryFile(ini) && !UserMay(ini, R_OK)
                                ? " (" + UserName() + " cannot read it)"
                                : std::string();
    std::printf("settings: the settings file %s cannot be used%s: fix it and run the check again\n",
                ini.c_str(), why.c_str());
    return 2;
  }
  CheckSettingsLines(lines, ini, problems);
  const Settings& settings = request.settings;
  CheckFolders(request, problems);
  // Has to come before CheckFonts, so that faces are resolved with this site's font folders.
  SetFontFolders(settings.AppPath, settings.TempPath);
  CheckCatalog(request, problems);
  CheckLayoutPictures(settings, problems);
  CheckFonts(settings, problems);
  CheckQrRoad(settings, problems);
  // Notes on single settings lines count as well, so a load that succeeded with notes still ends
  // with 1.
  if (problems.count() == 0) {
    std::printf("check: no problems found (%s, as %s)\n", ini.c_str(), UserName().c_str());
    return 0;
  }
  return 1;
}

}  // namespace fm

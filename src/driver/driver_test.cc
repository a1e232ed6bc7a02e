#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "base/files.h"
#include "cgi/request.h"
#include "config/error_log.h"
#include "config/settings.h"
#include "driver/request_context.h"
#include "driver/request_driver.h"
#include "render/layout.h"
#include "testing/temp_folder.h"

namespace fm {
namespace {

// A program folder of its own for each test: the settings file, the logs and the output.
class DriverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = folder_.path();
    SetLogPlace(dir_, "flyermill");
    settings_.AppPath = dir_;
    settings_.ProgramName = "flyermill";
    const char* tmpdir = std::getenv("TMPDIR");
    saved_tmpdir_ = tmpdir ? std::optional<std::string>(tmpdir) : std::nullopt;
  }
  void TearDown() override {
    if (out_fd_ >= 0) ::close(out_fd_);
    CgiStartRequest(CgiIo{});
    if (saved_tmpdir_) {
      ::setenv("TMPDIR", saved_tmpdir_->c_str(), 1);
    } else {
      ::unsetenv("TMPDIR");
    }
  }

  void WriteIni(const std::string& text) {
    ::unlink((dir_ + "flyermill.ini").c_str());
    ASSERT_TRUE(AppendWhole(dir_ + "flyermill.ini", text));
  }
  std::string ReadFile(const std::string& name) const {
    std::string text;
    ReadWholeFile(dir_ + name, &text);
    return text;
  }
  // Makes `query` the request of a GET and sends the answer to the file "stdout".
  void Request(const std::string& query) {
    out_fd_ = ::open((dir_ + "stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(out_fd_, 0);
    CgiStartRequest(CgiIo{-1, out_fd_, [query](const char* name) {
                            if (std::string(name) == "QUERY_STRING") return query;
                            if (std::string(name) == "REQUEST_METHOD") return std::string("GET");
                            return std::string();
                          }});
  }

  // Serves the request in a context of its own, as the program does; `mirror`, when given,
  // catches the copies of its log lines.
  void Serve(std::function<void(std::string_view)> mirror = nullptr) {
    RequestContext request;
    request.log.SetMirror(std::move(mirror));
    ServeRequest(request);
  }

  std::string dir_;
  TempFolder folder_{"driver_test"};
  Settings settings_;  // the settings file read straight
  int out_fd_ = -1;
  std::optional<std::string> saved_tmpdir_;
};

// The one line each log call writes: general date, TAB, number, ":", TAB, message, CR LF.
const std::regex kLogLine(
    R"(\d{1,2}/\d{1,2}/\d{4}( \d{1,2}:\d{2}:\d{2} (AM|PM))?\t(-?\d+):\t([^\r\n]*)\r\n)");

std::vector<std::pair<std::string, std::string>> LogEntries(const std::string& log) {
  std::vector<std::pair<std::string, std::string>> entries;
  auto begin = std::sregex_iterator(log.begin(), log.end(), kLogLine);
  size_t covered = 0;
  for (auto it = begin; it != std::sregex_iterator(); ++it) {
    EXPECT_EQ(static_cast<size_t>(it->position()), covered) << "stray text in log: " << log;
    covered = it->position() + it->length();
    entries.emplace_back((*it)[3], (*it)[4]);
  }
  EXPECT_EQ(covered, log.size()) << log;
  return entries;
}

TEST_F(DriverTest, ErrorLogWritesOneLinePerCall) {
  LogError(0, "No INI file found");
  LogError(-2147221504, "");
  LogError(53, "Missing Brochure Data: a\r\nb\rc\nd");
  auto entries = LogEntries(ReadFile("flyermill.err.log"));
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0], std::make_pair(std::string("0"), std::string("No INI file found")));
  EXPECT_EQ(entries[1], std::make_pair(std::string("-2147221504"), std::string()));
  EXPECT_EQ(entries[2].second, "Missing Brochure Data: a\\r\\nb\\rc\\nd");
}

// The log's folder missing, or a folder standing where the log file should be: the line still
// reaches standard error, nothing is made in its place, and the request is answered as usual.
TEST_F(DriverTest, ErrorLogThatCannotBeWrittenDoesNotStopTheRun) {
  std::vector<std::string> mirrored;
  const auto mirror = [&](std::string_view line) { mirrored.emplace_back(line); };
  {
    LogContext log;
    LogContextBinding bound(log);
    log.SetMirror(mirror);
    SetLogPlace(dir_ + "no/such/folder/", "flyermill");
    EXPECT_NO_THROW(LogError(0, "lost"));
  }
  ASSERT_EQ(mirrored.size(), 1u);
  EXPECT_NE(mirrored[0].find("0: lost"), std::string::npos) << mirrored[0];
  EXPECT_FALSE(std::filesystem::exists(dir_ + "no"));

  SetLogPlace(dir_, "flyermill");
  ASSERT_EQ(::mkdir((dir_ + "flyermill.err.log").c_str(), 0755), 0);
  WriteIni(
      "database path=db/\nbrochure path=b/\ndoc path=d/\ntemp path=t/\n"
      "site host=example-homes.com\n");
  Request("xlid=5&brochure=brochure1.htm&template=1");
  Serve(mirror);
  EXPECT_EQ(ReadFile("stdout"),
            "Status: 302 Object moved\r\n"
            "Location: http://www.example-homes.com/img/icon-warning.gif\r\n\r\n");
  // The run logged on its way to the answer, and every line went to standard error alone.
  EXPECT_GT(mirrored.size(), 1u);
  EXPECT_TRUE(std::filesystem::is_empty(dir_ + "flyermill.err.log"));
}

TEST_F(DriverTest, SettingsTable) {
  const std::string all =
      "\xEF\xBB\xBF[paths]\r\n"
      "Database Path=db/\r\n"
      "BROCHURE PATH=/srv/out/\r\n"
      "doc path=docs/\r\n"
      "temp path=/var/tmp/fm/\r\n"
      "agent photo path=agents/\r\n"
      "; remarks and empty lines are no settings\r\n"
      "\r\n"
      "db server=db.example,1433\r\n"
      "db user=kova\r\n"
      "db password=p=w d\r\n"
      "site host= example-homes.com\r\n"
      "site display name=Example Homes\r\n"
      "qr service base=http://127.0.0.1:9\r\n"
      "web root=wwwroot/\r\n"
      "db provider=sqlite\r\n";
  const struct Case {
    std::string ini;
    std::string error;  // the one log message, or empty when the settings load
    std::vector<std::pair<std::string Settings::*, std::string>>
        want;  // "@" stands for the program folder
  } cases[] = {
      {all,
       "",
       {{&Settings::DatabasePath, "@db/"},
        {&Settings::BrochurePath, "/srv/out/"},
        {&Settings::DocPath, "@docs/"},
        {&Settings::TempPath, "/var/tmp/fm/"},
        {&Settings::AgentPhotoPath, "agents/"},
        {&Settings::DbServer, "db.example,1433"},
        {&Settings::DbUser, "kova"},
        {&Settings::DbPassword, "p=w d"},
        {&Settings::SiteHost, "example-homes.com"},
        {&Settings::SiteDisplayName, "Example Homes"},
        {&Settings::QrServiceBase, "http://127.0.0.1:9"},
        {&Settings::WebRoot, "@wwwroot/"},
        {&Settings::DbProvider, "sqlite"}}},
      // Lone CR and lone LF line ends; the last line without an end; a repeated key.
      {"database path=a/\rbrochure path=b/\ndoc path=x/\ndoc path=c/",
       "",
       {{&Settings::DatabasePath, "@a/"},
        {&Settings::BrochurePath, "@b/"},
        {&Settings::DocPath, "@c/"},
        {&Settings::WebRoot, ""},
        {&Settings::AgentPhotoPath, ""},
        {&Settings::DbProvider, "sqlserver"}}},
      // Blanks and tabs around "=" and at the ends of a line are no part of key or value.
      {"database path=a/\n  brochure path = /out/  \r\n\tdoc path\t=\tc/\t\n"
       "site host = domy-krakow.pl \ndb password =  p w  \n",
       "",
       {{&Settings::BrochurePath, "/out/"},
        {&Settings::DocPath, "@c/"},
        {&Settings::SiteHost, "domy-krakow.pl"},
        {&Settings::DbPassword, "p w"}}},
      // A folder is a folder with or without its final "/"; an empty one stays unset.
      {"database path=db\nbrochure path=/srv/out\ndoc path=docs\ntemp path=/var/tmp/fm\n"
       "agent photo path=agents\nweb root=/var/www/html\n",
       "",
       {{&Settings::DatabasePath, "@db/"},
        {&Settings::BrochurePath, "/srv/out/"},
        {&Settings::DocPath, "@docs/"},
        {&Settings::TempPath, "/var/tmp/fm/"},
        {&Settings::AgentPhotoPath, "agents/"},
        {&Settings::WebRoot, "/var/www/html/"}}},
      {"database path=/\nbrochure path=b/\ndoc path=c/\nagent photo path=\nweb root=\n",
       "",
       {{&Settings::DatabasePath, "/"}, {&Settings::AgentPhotoPath, ""}, {&Settings::WebRoot, ""}}},
      {"brochure path=b/\ndoc path=c/\n", "No Database Path setting in INI file", {}},
      {"database path=a/\n", "No Brochure Path setting in INI file", {}},
      {"database path=a/\nbrochure path=b/\n", "No Doc Path setting in INI file", {}},
      {"database path=\nbrochure path=b/\ndoc path=c/\n",
       "No Database Path setting in INI file",
       {}},
      // A file that is not UTF-8 is read as Windows-1252; one that is, as it stands.
      {"database path=a/\nbrochure path=b/\ndoc path=c/\nsite display name=Caf\xE9 \x96 Homes\n",
       "",
       {{&Settings::SiteDisplayName, "Caf\u00e9 \u2013 Homes"}}},
      {"database path=a/\nbrochure path=b/\ndoc path=c/\nsite display name=\u0141\u00f3d\u017a "
       "Homes\n",
       "",
       {{&Settings::SiteDisplayName, "\u0141\u00f3d\u017a Homes"}}},
      // The trusted authorities of the catalog server: a relative file lies under the program
      // folder.
      {"database path=a/\nbrochure path=b/\ndoc path=c/\ndb ca file=certs/ca.pem\n",
       "",
       {{&Settings::DbCaFile, "@certs/ca.pem"}}},
      {"database path=a/\nbrochure path=b/\ndoc path=c/\ndb ca file=/etc/ssl/sql-ca.pem\n",
       "",
       {{&Settings::DbCaFile, "/etc/ssl/sql-ca.pem"}}},
      // A byte-order mark only counts at the very start of the file.
      {"database path=a/\n\xEF\xBB\xBF"
       "brochure path=b/\ndoc path=c/\n",
       "No Brochure Path setting in INI file",
       {}},
  };
  for (const Case& c : cases) {
    WriteIni(c.ini);
    ::unlink((dir_ + "flyermill.err.log").c_str());
    const bool loaded = LoadSettings(settings_);
    EXPECT_EQ(loaded, c.error.empty()) << c.ini;
    auto entries = LogEntries(ReadFile("flyermill.err.log"));
    if (c.error.empty()) {
      EXPECT_TRUE(entries.empty()) << c.ini;
    } else {
      // The last line; a key that is no setting was named before it (see the next test).
      ASSERT_FALSE(entries.empty()) << c.ini;
      EXPECT_EQ(entries.back(), std::make_pair(std::string("0"), c.error));
    }
    for (const auto& [field, value] : c.want) {
      std::string expected = value;
      if (!expected.empty() && expected[0] == '@') expected = dir_ + expected.substr(1);
      EXPECT_EQ(settings_.*field, expected) << c.ini;
    }
  }
}

TEST_F(DriverTest, UnknownKeysAreNamedWithTheNearestKnownOne) {
  const std::string base = "database path=a/\nbrochure path=b/\ndoc path=c/\n";
  const struct Case {
    std::string lines;
    std::vector<std::string> logged;
  } cases[] = {
      {"web rot=/srv/www/\n",
       {"Unknown setting \"web rot\": ignored (did you mean \"web root\"?)"}},
      {"Site Hots = x\n", {"Unknown setting \"Site Hots\": ignored (did you mean \"site host\"?)"}},
      {"db timout=5\nwrite_pdf=yes\n",
       {"Unknown setting \"db timout\": ignored (did you mean \"db timeout\"?)",
        "Unknown setting \"write_pdf\": ignored (did you mean \"write pdf\"?)"}},
      {"=x\n", {"Unknown setting \"\": ignored (a line starts with \"=\")"}},
      // A byte-order mark inside the file is part of the key that follows it.
      {"\xEF\xBB\xBFweb root=x/\n",
       {"Unknown setting \"\xEF\xBB\xBFweb root\": ignored (did you mean \"web root\"?)"}},
      // Remarks and section headers, whatever they hold, and lines without "=".
      {"; db server=x\n  #web rot=y\n[web=1]\nweb root\n", {}},
  };
  for (const Case& c : cases) {
    WriteIni(base + c.lines);
    ::unlink((dir_ + "flyermill.err.log").c_str());
    ASSERT_TRUE(LoadSettings(settings_)) << c.lines;
    EXPECT_EQ(settings_.WebRoot, "") << c.lines;
    std::vector<std::string> logged;
    for (const auto& [number, message] : LogEntries(ReadFile("flyermill.err.log"))) {
      EXPECT_EQ(number, "0");
      logged.push_back(message);
    }
    EXPECT_EQ(logged, c.logged) << c.lines;
    // Asked for the lines, it logs nothing and hands them over.
    ::unlink((dir_ + "flyermill.err.log").c_str());
    std::vector<SettingsNote> notes;
    ASSERT_TRUE(LoadSettings(settings_, &notes));
    EXPECT_EQ(ReadFile("flyermill.err.log"), "");
    EXPECT_EQ(notes.size(), c.logged.size());
  }
  // A missing required folder still comes after the key that was meant for it.
  WriteIni("database pth=a/\nbrochure path=b/\ndoc path=c/\n");
  ::unlink((dir_ + "flyermill.err.log").c_str());
  EXPECT_FALSE(LoadSettings(settings_));
  const auto entries = LogEntries(ReadFile("flyermill.err.log"));
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].second,
            "Unknown setting \"database pth\": ignored (did you mean \"database path\"?)");
  EXPECT_EQ(entries[1].second, "No Database Path setting in INI file");
}

TEST_F(DriverTest, TypedSettingsKeepSafeDefaults) {
  const std::string base = "database path=a/\nbrochure path=b/\ndoc path=c/\n";
  const struct Case {
    std::string lines;
    double timeout;
    bool encrypt;
    bool pdf;
    std::string error;  // the one log message, or empty
  } cases[] = {
      {"", 20, true, false, ""},
      {"DB Timeout=5\ndb encrypt=no\n", 5, false, false, ""},
      {"db timeout= 2.5 \ndb encrypt=YES\n", 2.5, true, false, ""},
      {"db encrypt=false\n", 20, false, false, ""},
      {"Write PDF=yes\n", 20, true, true, ""},
      {"write pdf= On \n", 20, true, true, ""},
      {"write pdf=no\n", 20, true, false, ""},
      // Anything but a plain yes writes no PDF.
      {"write pdf=always\n", 20, true, false,
       "Unusable write pdf setting \"always\": no PDF written (give yes or no)"},
      {"db timeout=soon\n", 20, true, false,
       "Unusable db timeout setting \"soon\": 20 seconds used (give seconds from 1 to 3600)"},
      {"db timeout=0\n", 20, true, false,
       "Unusable db timeout setting \"0\": 20 seconds used (give seconds from 1 to 3600)"},
      {"db timeout=5s\n", 20, true, false,
       "Unusable db timeout setting \"5s\": 20 seconds used (give seconds from 1 to 3600)"},
      // Anything but a plain no keeps the login encrypted.
      {"db encrypt=maybe\n", 20, true, false,
       "Unusable db encrypt setting \"maybe\": encryption required (give yes or no)"},
      // A misspelt provider means neither of the two.
      {"db provider=sqllite\n", 20, true, false,
       "Unusable db provider setting \"sqllite\": no catalog is read (give sqlserver or sqlite)"},
      {"db provider=SQLite\n", 20, true, false, ""},
      {"db provider=\n", 20, true, false, ""},
  };
  for (const Case& c : cases) {
    WriteIni(base + c.lines);
    ::unlink((dir_ + "flyermill.err.log").c_str());
    ASSERT_TRUE(LoadSettings(settings_)) << c.lines;
    EXPECT_EQ(settings_.DbTimeoutSeconds, c.timeout) << c.lines;
    EXPECT_EQ(settings_.DbEncrypt, c.encrypt) << c.lines;
    EXPECT_EQ(settings_.WritePdf, c.pdf) << c.lines;
    auto entries = LogEntries(ReadFile("flyermill.err.log"));
    if (c.error.empty()) {
      EXPECT_TRUE(entries.empty()) << c.lines;
    } else {
      ASSERT_EQ(entries.size(), 1u) << c.lines;
      EXPECT_EQ(entries[0].second, c.error);
    }
  }
}

TEST_F(DriverTest, TempPathDefaultsToTmpdirThenTmp) {
  WriteIni("database path=a/\nbrochure path=b/\ndoc path=c/\n");
  ::setenv("TMPDIR", "/var/tmp", 1);
  ASSERT_TRUE(LoadSettings(settings_));
  EXPECT_EQ(settings_.TempPath, "/var/tmp/");
  ::unsetenv("TMPDIR");
  ASSERT_TRUE(LoadSettings(settings_));
  EXPECT_EQ(settings_.TempPath, "/tmp/");
  // A relative temp path lies under the program folder like the others.
  WriteIni("database path=a/\nbrochure path=b/\ndoc path=c/\ntemp path=tmp/\n");
  ASSERT_TRUE(LoadSettings(settings_));
  EXPECT_EQ(settings_.TempPath, dir_ + "tmp/");
}

TEST_F(DriverTest, NoSettingsFileEndsTheRunWithoutAnAnswer) {
  Request("xlid=5&template=1");
  Serve();
  EXPECT_EQ(ReadFile("stdout"), "");
  auto entries = LogEntries(ReadFile("flyermill.err.log"));
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].second, "No INI file found");
}

TEST_F(DriverTest, MissingFolderSettingEndsTheRunWithoutAnAnswer) {
  WriteIni("database path=a/\ndoc path=c/\n");
  Request("xlid=5");
  Serve();
  EXPECT_EQ(ReadFile("stdout"), "");
  auto entries = LogEntries(ReadFile("flyermill.err.log"));
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].second, "No Brochure Path setting in INI file");
}

TEST_F(DriverTest, NoPictureGivesTheWarningRedirect) {
  for (const char* host : {"example-homes.com", ""}) {
    WriteIni("database path=db/\nbrochure path=b/\ndoc path=d/\ntemp path=t/\nsite host=" +
             std::string(host) + "\n");
    Request("xlid=5&brochure=brochure1.htm&template=1");
    Serve();
    EXPECT_EQ(ReadFile("stdout"), "Status: 302 Object moved\r\nLocation: http://www." +
                                      std::string(host) + "/img/icon-warning.gif\r\n\r\n");
    ::close(out_fd_);
    out_fd_ = -1;
  }
}

TEST_F(DriverTest, AnswerStreamsAndDeletesThePicture) {
  Request("");
  const std::string picture = dir_ + "1234567.jpg";
  const std::string bytes("\xff\xd8\0\xff\xd9", 5);
  ASSERT_TRUE(AppendWhole(picture, bytes));
  AnswerWith(settings_, picture);
  EXPECT_EQ(ReadFile("stdout"), "Content-Type: image/jpeg\r\nConnection: close\r\n\r\n" + bytes);
  EXPECT_FALSE(IsAnyFile(picture));
  EXPECT_EQ(ReadFile("flyermill.err.log"), "");
}

TEST_F(DriverTest, AnswerForNoFileRedirects) {
  settings_.SiteHost = "example-homes.com";
  for (const std::string& path : {std::string(), dir_ + "missing.jpg", dir_}) {
    Request("");
    AnswerWith(settings_, path);
    EXPECT_EQ(ReadFile("stdout"),
              "Status: 302 Object moved\r\n"
              "Location: http://www.example-homes.com/img/icon-warning.gif\r\n\r\n")
        << path;
    ::close(out_fd_);
    out_fd_ = -1;
  }
}

TEST_F(DriverTest, FailedDeleteIsLoggedAndTheAnswerStands) {
  // A readable regular file that no one may delete, root included.
  Request("");
  AnswerWith(settings_, "/proc/self/status");
  EXPECT_EQ(ReadFile("stdout").rfind("Content-Type: application/octetstream\r\n", 0), 0u);
  auto entries = LogEntries(ReadFile("flyermill.err.log"));
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].first, "75");
  EXPECT_EQ(entries[0].second.rfind("Path/File access error (deleting /proc/self/status): ", 0),
            0u);
}

TEST(RequestValues, XlidParam) {
  const struct {
    const char* text;
    int32_t xlid;
  } cases[] = {
      {"", 0},
      {"abc", 0},
      {"42", 42},
      {" 4 2", 42},
      {"12.5", 12},
      {"13.5", 14},
      {"-1", -1},
      {"&H10", 16},
      {"2147483647", 2147483647},
      {"-2147483648", -2147483647 - 1},
      {"2147483648", 0},
      {"99999999999", 0},
      {"1e300", 0},
      {"-3000000000", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(XlidParam(c.text), c.xlid) << c.text;
}

TEST(RequestValues, LayoutChoice) {
  for (const char* one : {"1", "01", "1.0", " 1", "1abc"}) {
    EXPECT_EQ(LayoutNameOfTemplate(one), "01") << one;
  }
  for (const char* other : {"", "2", "1.5", "0", "3", "abc", "0.9999"}) {
    EXPECT_EQ(LayoutNameOfTemplate(other), "02") << other;
  }
  // Both names the driver asks for are in the registry.
  for (std::string_view name : {"01", "02"}) {
    ASSERT_NE(FindLayout(name), nullptr) << name;
    EXPECT_EQ(FindLayout(name)->name, name);
  }
  EXPECT_EQ(FindLayout("03"), nullptr);
  EXPECT_EQ(FindLayout("2"), nullptr);
}

TEST(RequestValues, DebugSwitch) {
  for (const char* on : {"1", "-1", "TRUE", "true", "untrue", "0.5"}) {
    EXPECT_TRUE(DebugSwitchOn(on)) << on;
  }
  for (const char* off : {"", "0", "no", "false"}) EXPECT_FALSE(DebugSwitchOn(off)) << off;
}

}  // namespace
}  // namespace fm

// A catalog that cannot be opened at all (missing, or a folder where the file should be): each
// lookup gives up after its retries with one database-log line, the drawing ends through its one
// handler with one error-log line, and nothing is written. The program makes 100 attempts 200 ms
// apart; these tests shorten that through the session's retry, which the end-to-end tests cannot.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/files.h"
#include "config/error_log.h"
#include "config/settings.h"
#include "db/connection.h"
#include "db/db_log.h"
#include "listing/identifiers.h"
#include "render/layout.h"
#include "render/template_frame.h"
#include "testing/test_files.h"

namespace fm {
namespace {

namespace fs = std::filesystem;

constexpr int32_t kListing = 98765;

struct CatalogFault {
  const char* name;
  void (*make)(const std::string& catalog_file);
  int attempts;  // open attempts of the first lookup: none for a file that is not there
};

class UnopenableCatalogTest : public ::testing::TestWithParam<CatalogFault> {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("harden_catalog_" + std::to_string(::getpid()));
    fs::remove_all(root_);
    for (const char* sub : {"app", "db", "docs", "brochures", "tmp"}) {
      fs::create_directories(root_ + "/" + sub);
    }
    Settings& s = settings_;
    s = Settings();
    s.AppPath = root_ + "/app/";
    s.ProgramName = "flyermill";
    s.DatabasePath = root_ + "/db/";
    s.DbProvider = "sqlite";
    s.DocPath = root_ + "/docs/";
    s.BrochurePath = root_ + "/brochures/";
    s.TempPath = root_ + "/tmp/";
    s.SiteHost = "example.com";
    fs::copy_file(SourceDir() + "/sample/site/template01.jpg", s.AppPath + "template01.jpg");
    // Written where the data path lookup would put it; that lookup itself needs the catalog.
    const std::string data = s.DocPath + "property/65/98765/b.htm";
    fs::create_directories(fs::path(data).parent_path());
    std::ofstream(data) << "<input type=\"hidden\" name=\"feat1\" value=\"Pool\">\r\n";
    SetLogPlace(s.AppPath, s.ProgramName);
    catalog_ = s.DatabasePath + "KOVA.db";
    GetParam().make(catalog_);
  }
  void TearDown() override { fs::remove_all(root_); }

  std::string root_;
  std::string catalog_;
  Settings settings_;
};

TEST_P(UnopenableCatalogTest, LookupsLogOnceAndTheDrawingEndsCleanly) {
  const std::string open_failed = "DATABASE failed to OPEN [KOVA] (";
  // One request: the lookup and the drawing share its catalog session.
  CatalogSession catalog(settings_);
  catalog.retry = {3, 1};
  WebRootSearch web_root(settings_.WebRoot);
  DrawContext drawing{settings_, catalog, web_root, {}};
  EXPECT_EQ(XlidFromPropId(catalog, "A123"), -1);
  EXPECT_EQ(catalog.open_attempts(), GetParam().attempts);
  std::string db_log = ReadText(DbLogFile());
  EXPECT_EQ(db_log.find(open_failed), db_log.rfind(open_failed)) << db_log;
  ASSERT_NE(db_log.find(open_failed), std::string::npos) << db_log;

  TemplateFrame layout(*FindLayout("01"), drawing);
  layout.drawTemplate(kListing, "b.htm");
  const std::string log = ReadText(settings_.AppPath + "flyermill.err.log");
  EXPECT_NE(log.find("\t3709:\t"), std::string::npos) << log;
  EXPECT_EQ(log.find("[in drawTemplate]"), log.rfind("[in drawTemplate]")) << log;
  EXPECT_TRUE(log.size() > 2 && log.compare(log.size() - 2, 2, "\r\n") == 0) << log;
  EXPECT_TRUE(layout.ThumbnailPath.empty());
  EXPECT_TRUE(FilesIn(settings_.TempPath).empty());
  EXPECT_TRUE(FilesIn(settings_.BrochurePath).empty());
  // The open never makes an empty catalog where none was.
  EXPECT_EQ(fs::is_directory(catalog_), std::string(GetParam().name) == "FolderInItsPlace");
  EXPECT_FALSE(fs::is_regular_file(catalog_));
}

INSTANTIATE_TEST_SUITE_P(
    Faults, UnopenableCatalogTest,
    ::testing::Values(CatalogFault{"Missing", [](const std::string&) {}, 0},
                      // What root cannot be kept from reading: a folder in the file's place.
                      CatalogFault{"FolderInItsPlace",
                                   [](const std::string& file) { fs::create_directory(file); }, 3}),
    [](const ::testing::TestParamInfo<CatalogFault>& fault) {
      return std::string(fault.param.name);
    });

}  // namespace
}  // namespace fm

#include "config/error_log.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "config/settings.h"

namespace fm {
namespace {

// Catches the copies on standard error and keeps the logs in a folder that cannot be written, as
// in a site's read-only program folder.
class ErrorLogCopyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Config().AppPath = "/nonexistent-program-folder/";
    Config().ProgramName = "flyermill";
    ClearLogContext();
    SetLogMirror([this](std::string_view line) { lines_.emplace_back(line); });
  }
  void TearDown() override {
    SetLogMirror(nullptr);
    ClearLogContext();
  }
  std::string Prefix() const { return "flyermill[" + std::to_string(::getpid()) + "]: "; }

  std::vector<std::string> lines_;
};

TEST_F(ErrorLogCopyTest, EachLineIsOneWriteNamingRequestListingAndFile) {
  SetLogRequestSource([] { return std::string("GET xlid=5"); });
  SetLogListing("5");
  {
    LogFileScope data("/docs/property/05/5/brochure1.htm");
    LogError(0, "first\r\nsecond\x1B[2J\ttab");
  }
  LogError(481, "no file now");
  ASSERT_EQ(lines_.size(), 2u);
  EXPECT_EQ(lines_[0], Prefix() +
                           "0: first\\r\\nsecond\\x1B[2J\ttab; request GET xlid=5; listing 5; "
                           "file /docs/property/05/5/brochure1.htm\n");
  EXPECT_EQ(lines_[1], Prefix() + "481: no file now; request GET xlid=5; listing 5\n");
}

TEST_F(ErrorLogCopyTest, TheNewestLivingScopeNamesTheFileWhateverOrderScopesEnd) {
  auto outer = std::make_unique<LogFileScope>("/a");
  auto inner = std::make_unique<LogFileScope>("/b");
  outer.reset();  // a connection closed before a later one
  EXPECT_EQ(MirrorLine("0:", "m"), Prefix() + "0: m; file /b");
  inner.reset();
  EXPECT_EQ(MirrorLine("0:", "m"), Prefix() + "0: m");
}

TEST_F(ErrorLogCopyTest, AFailureNamesTheFileItLeftForTheLineThatReportsIt) {
  try {
    LogFileScope outer("/catalog.db");
    LogFileScope inner("/photo.jpg");
    throw std::runtime_error("broken");
  } catch (const std::runtime_error&) {
    LogError(481, "Invalid picture [in drawTemplate]");
  }
  LogError(0, "later");
  ASSERT_EQ(lines_.size(), 2u);
  EXPECT_EQ(lines_[0], Prefix() + "481: Invalid picture [in drawTemplate]; file /photo.jpg\n");
  EXPECT_EQ(lines_[1], Prefix() + "0: later\n");
}

TEST_F(ErrorLogCopyTest, CatalogLinesNameTheCatalogLastOpened) {
  SetLogCatalog("/srv/flyermill/db/KOVA.db");
  EXPECT_EQ(MirrorLine("catalog:", "DATABASE failed to OPEN [KOVA]"),
            Prefix() + "catalog: DATABASE failed to OPEN [KOVA]; file /srv/flyermill/db/KOVA.db");
  EXPECT_EQ(MirrorLine("0:", "other"), Prefix() + "0: other");
}

}  // namespace
}  // namespace fm

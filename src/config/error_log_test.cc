#include "config/error_log.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/files.h"

namespace fm {
namespace {

// Catches the copies on standard error and keeps the logs in a folder that cannot be written, as
// in a site's read-only program folder.
class ErrorLogCopyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetLogPlace("/nonexistent-program-folder/", "flyermill");
    log_.SetMirror([this](std::string_view line) { lines_.emplace_back(line); });
  }
  std::string Prefix() const { return "flyermill[" + std::to_string(::getpid()) + "]: "; }

  std::vector<std::string> lines_;
  // A request's context, bound to the thread for the test.
  LogContext log_;
  LogContextBinding binding_{log_};
};

TEST_F(ErrorLogCopyTest, EachLineIsOneWriteNamingRequestListingAndFile) {
  log_.SetRequestSource([] { return std::string("GET xlid=5"); });
  log_.SetListing("5");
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
  log_.SetCatalog("/srv/flyermill/db/KOVA.db");
  EXPECT_EQ(MirrorLine("catalog:", "DATABASE failed to OPEN [KOVA]"),
            Prefix() + "catalog: DATABASE failed to OPEN [KOVA]; file /srv/flyermill/db/KOVA.db");
  EXPECT_EQ(MirrorLine("0:", "other"), Prefix() + "0: other");
}

// A part as a cut leaves it: its first bytes, then its whole length.
std::string Cut(const std::string& kept, size_t whole) {
  return kept + "... (" + std::to_string(whole) + " bytes)";
}

TEST_F(ErrorLogCopyTest, EveryPartOfALineIsCutWithItsLengthNoted) {
  // A 4 MiB brochure name reaches the message, the request, the listing and the file alike.
  const std::string huge(4u << 20, 'b');
  char folder[] = "/tmp/error_log_test.XXXXXX";
  ASSERT_NE(::mkdtemp(folder), nullptr);
  SetLogPlace(std::string(folder) + "/", "flyermill");
  log_.SetRequestSource([&] { return "GET brochure=" + huge; });
  log_.SetListing("id " + huge);
  {
    LogFileScope file("/docs/" + huge);
    LogError(0, "Missing Brochure Data: 5\\" + huge);
  }
  ASSERT_EQ(lines_.size(), 1u);
  const std::string& copy = lines_[0];
  EXPECT_LT(copy.size(), 6000u);
  const size_t message = huge.size() + 25;
  EXPECT_EQ(
      copy,
      Prefix() +
          "0: " + Cut(("Missing Brochure Data: 5\\" + huge).substr(0, kLogMessageLimit), message) +
          "; request " + Cut(("GET brochure=" + huge).substr(0, kLogPartLimit), huge.size() + 13) +
          "; listing " + Cut(("id " + huge).substr(0, kLogPartLimit), huge.size() + 3) + "; file " +
          Cut(("/docs/" + huge).substr(0, kLogPartLimit), huge.size() + 6) + "\n");
  std::string log;
  ASSERT_TRUE(ReadWholeFile(LogFolder() + "flyermill.err.log", &log));
  ::unlink((LogFolder() + "flyermill.err.log").c_str());
  ::rmdir(folder);
  EXPECT_LT(log.size(), 2100u);
  EXPECT_NE(
      log.find("\t0:\t" +
               Cut(("Missing Brochure Data: 5\\" + huge).substr(0, kLogMessageLimit), message) +
               "\r\n"),
      std::string::npos);
}

TEST_F(ErrorLogCopyTest, ACutSplitsNeitherACharacterNorAnEscape) {
  const struct {
    std::string text;
    std::string kept;  // of the message, as written
  } cases[] = {
      // "ł" is two bytes: the one that would pass the limit is left out whole.
      {std::string(kLogMessageLimit - 1, 'a') + "\u0142", std::string(kLogMessageLimit - 1, 'a')},
      {std::string(kLogMessageLimit - 2, 'a') + "\u0142x",
       std::string(kLogMessageLimit - 2, 'a') + "\u0142"},
      // An escape (four bytes for ESC) is kept whole or not at all.
      {std::string(kLogMessageLimit - 3, 'a') + "\x1B", std::string(kLogMessageLimit - 3, 'a')},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MirrorLine("0:", c.text), Prefix() + "0: " + Cut(c.kept, c.text.size()));
  }
  // A part that fits is written whole, with no note.
  const std::string fits(kLogMessageLimit, 'a');
  EXPECT_EQ(MirrorLine("0:", fits), Prefix() + "0: " + fits);
  EXPECT_EQ(LogMessageText(fits), fits);
  EXPECT_EQ(LogMessageText(fits + "\r"), Cut(fits, fits.size() + 1));
}

}  // namespace
}  // namespace fm

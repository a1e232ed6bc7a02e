/*
 * Checks the catalog log by writing through LogDbError and reading the files back from disk: the
 * shape of a line, line breaks in a message, process ids, and the fallback when the main file
 * cannot be appended to. Each test makes its own TestCatalog first and expects exact line counts
 * or paths under its folder.
 */
#include "db/db_log.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "base/files.h"
#include "config/settings.h"
#include "testing/test_catalog.h"

namespace fm {
namespace {

std::string Read(const std::string& path) {
  std::string text;
  ReadWholeFile(path, &text);
  return text;
}

TEST(LogDbErrorTest, FirstCallCreatesTheFileWithOneLine) {
  TestCatalog catalog;
  EXPECT_EQ(DbLogFile(), catalog.folder() + "flyermill.log");
  LogDbError("first\tpart");
  const std::string text = Read(DbLogFile());
  // Stops here on a shorter text, since size() - 2 would wrap around and substr would throw.
  ASSERT_GE(text.size(), 2u);
  EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
  const std::string pid = "\t" + std::to_string(getpid()) + "\t";
  EXPECT_NE(text.find(pid + "first\tpart\r\n"), std::string::npos) << text;
  EXPECT_EQ(catalog.LogLines().size(), 1u);
}

TEST(LogDbErrorTest, EmptyMessageAndLineBreaksStayOnOneLine) {
  TestCatalog catalog;
  LogDbError("");
  LogDbError("two\r\nlines");
  auto lines = catalog.LogLines();
  ASSERT_EQ(lines.size(), 2u);
  const std::string pid = "\t" + std::to_string(getpid()) + "\t";
  ASSERT_GT(lines[0].size(), pid.size());
  EXPECT_EQ(lines[0].substr(lines[0].size() - pid.size()), pid);  // date, TAB, id, TAB, nothing
  EXPECT_EQ(LogMessage(lines[1]), "two\\r\\nlines");
}

TEST(LogDbErrorTest, TwoProcessesWriteTheirOwnIds) {
  TestCatalog catalog;
  LogDbError("parent");
  pid_t child = fork();
  // The child leaves through _exit, so it runs neither the destructor of its copy of the catalog
  // nor the rest of the test program.
  if (child == 0) {
    LogDbError("child");
    _exit(0);
  }
  // Waiting for the child ensures that its line is in the file before the lines are read, and that
  // it comes second.
  int status = 0;
  waitpid(child, &status, 0);
  auto lines = catalog.LogLines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find("\t" + std::to_string(getpid()) + "\tparent"), std::string::npos);
  EXPECT_NE(lines[1].find("\t" + std::to_string(child) + "\tchild"), std::string::npos);
}

TEST(LogDbErrorTest, UnwritableLogFallsBackOrIsLostQuietly) {
  // A folder where the log file should be: no one, root included, can append to it.
  TestCatalog catalog;
  ASSERT_EQ(mkdir(DbLogFile().c_str(), 0755), 0);
  LogDbError("no fallback folder");  // lost, and the caller goes on
  ASSERT_EQ(mkdir((catalog.folder() + "wwwroot").c_str(), 0755), 0);
  ASSERT_EQ(mkdir((catalog.folder() + "wwwroot/vivezuve").c_str(), 0755), 0);
  LogDbError("to fallback");
  EXPECT_EQ(DbLogFallbackFile(), catalog.folder() + "wwwroot/vivezuve/flyermill.log");
  const std::string fallback = Read(DbLogFallbackFile());
  EXPECT_NE(fallback.find("\tto fallback\r\n"), std::string::npos);
  // The first message was dropped, not kept for a later call.
  EXPECT_EQ(fallback.find("no fallback folder"), std::string::npos);
}

}  // namespace
}  // namespace fm

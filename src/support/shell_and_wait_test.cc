/*
 * Starts small real programs through ShellAndWait and judges them by the traces they leave: files
 * in a temporary folder, the children of the test process, and a pipe. ShellAndWait reports
 * nothing back, so the scripts write their pid, arguments or environment to a file that the test
 * then reads. Children belong to the whole test process, so a test that leaves its program running
 * has to kill and reap it, or a later check for leftover children would find it.
 */
#include "support/shell_and_wait.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "base/files.h"
#include "base/run_error.h"
#include "gtest/gtest.h"
#include "testing/temp_folder.h"

namespace fm {
namespace {

class ShellAndWaitTest : public ::testing::Test {
 protected:
  // The last character of the folder's path is dropped because the tests put their own slash
  // between dir_ and a file name.
  void SetUp() override { dir_ = folder_.path().substr(0, folder_.path().size() - 1); }
  std::string Read(const std::string& name) {
    std::string text;
    ReadWholeFile(dir_ + "/" + name, &text);
    return text;
  }
  // Reads the pid that a test script wrote, waiting a bounded time for it to appear.
  pid_t ReadPid(const std::string& name) {
    // At most 200 pauses of 10 ms, about two seconds. A file still empty then reads as 0, and
    // callers must check for that before kill, since pid 0 would signal the test's own process
    // group.
    for (int i = 0; i < 200 && Read(name).empty(); ++i) usleep(10000);
    return static_cast<pid_t>(atoi(Read(name).c_str()));
  }
  static bool NoChildLeft() {
    int status;
    // ECHILD means no child at all: a running one would give 0, and an ended but unreaped one its
    // pid.
    return waitpid(-1, &status, WNOHANG) == -1 && errno == ECHILD;
  }
  std::string dir_;
  TempFolder folder_{"saw_test"};
};

TEST_F(ShellAndWaitTest, ProgramThatEndsAtOnceIsReaped) {
  ShellAndWait("/bin/true", {}, 60);
  EXPECT_TRUE(NoChildLeft());
}

TEST_F(ShellAndWaitTest, NoLimitWaitsForTheProgramToEnd) {
  // After -c and the script, sh takes the next argument as $0, so the extra "sh" makes the path
  // arrive as $1. The sleep of 0.3 seconds spans several 50 ms polls.
  ShellAndWait("/bin/sh", {"-c", "sleep 0.3; echo done > \"$1\"", "sh", dir_ + "/out"}, 0);
  EXPECT_EQ(Read("out"), "done\n");
  EXPECT_TRUE(NoChildLeft());
}

TEST_F(ShellAndWaitTest, LimitLeavesTheProgramRunning) {
  // exec keeps the shell's pid, so the number written by $$ is that of the sleep itself and the
  // kill below reaches it.
  ShellAndWait("/bin/sh", {"-c", "echo $$ > \"$1\"; exec sleep 30", "sh", dir_ + "/pid"}, 1);
  pid_t pid = ReadPid("pid");
  ASSERT_GT(pid, 0);
  int status;
  EXPECT_EQ(waitpid(pid, &status, WNOHANG), 0) << "the program should still be running";
  ASSERT_EQ(kill(pid, SIGKILL), 0);
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFSIGNALED(status));
}

TEST_F(ShellAndWaitTest, ArgumentsReachTheProgramUnchanged) {
  // Holds what a shell would split or expand: a double blank, quotes, a variable, backquotes, a
  // star and a backslash.
  const std::string tricky = "a b  \"c\" 'd' $HOME;`x` * \\e";
  ShellAndWait("/bin/sh", {"-c", "printf '%s' \"$1\" > \"$2\"", "sh", tricky, dir_ + "/arg"}, 10);
  EXPECT_EQ(Read("arg"), tricky);
}

TEST_F(ShellAndWaitTest, TheRequestsVariablesStayBehind) {
  ASSERT_EQ(setenv("GATEWAY_INTERFACE", "CGI/1.1", 1), 0);
  ASSERT_EQ(setenv("QUERY_STRING", "a=b", 1), 0);
  ASSERT_EQ(setenv("HTTP_PROXY", "http://127.0.0.1:9/", 1), 0);
  // The control: this variable has to get through, which shows that the environment is filtered
  // and not simply emptied.
  ASSERT_EQ(setenv("FLYERMILL_KEPT", "yes", 1), 0);
  ShellAndWait("/bin/sh", {"-c", "env > \"$1\"", "sh", dir_ + "/env"}, 10);
  for (const char* name : {"GATEWAY_INTERFACE", "QUERY_STRING", "HTTP_PROXY", "FLYERMILL_KEPT"}) {
    unsetenv(name);
  }
  const std::string env = Read("env");
  EXPECT_EQ(env.find("GATEWAY_INTERFACE="), std::string::npos);
  EXPECT_EQ(env.find("QUERY_STRING="), std::string::npos);
  EXPECT_EQ(env.find("HTTP_PROXY="), std::string::npos);
  EXPECT_NE(env.find("FLYERMILL_KEPT=yes\n"), std::string::npos) << env;
}

TEST_F(ShellAndWaitTest, StandardStreamsAreTheNullDevice) {
  // Inside $(...), $$ still names the outer shell. Its descriptor 1 is the one given at the start,
  // while readlink's own is the pipe of the substitution.
  ShellAndWait("/bin/sh",
               {"-c",
                "a=$(readlink /proc/$$/fd/0) b=$(readlink /proc/$$/fd/1) "
                "c=$(readlink /proc/$$/fd/2); printf '%s\\n' \"$a\" \"$b\" \"$c\" > \"$1\"",
                "sh", dir_ + "/fds"},
               10);
  EXPECT_EQ(Read("fds"), "/dev/null\n/dev/null\n/dev/null\n");
}

// A descriptor that the parent holds open without close-on-exec (as the CGI output is) must not
// reach the child: once the parent closes its end, the reader sees the end of the pipe although
// the child still runs.
TEST_F(ShellAndWaitTest, NoOtherDescriptorIsInherited) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  // The negative limit returns after one poll, with the child still running and able to hold an
  // inherited write end.
  ShellAndWait("/bin/sh", {"-c", "echo $$ > \"$1\"; exec sleep 30", "sh", dir_ + "/pid"}, -1);
  pid_t pid = ReadPid("pid");
  close(fds[1]);
  struct pollfd p = {fds[0], POLLIN, 0};
  // With no write end left, poll reports the hang-up at once and read gives 0. A copy held by the
  // child would let the 2 seconds run out, leaving ready at 0 and n at -1.
  int ready = poll(&p, 1, 2000);
  char c;
  ssize_t n = ready == 1 ? read(fds[0], &c, 1) : -1;
  close(fds[0]);
  if (pid > 0) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  EXPECT_EQ(ready, 1);
  EXPECT_EQ(n, 0) << "the child kept the pipe open";
}

TEST_F(ShellAndWaitTest, NegativeLimitReturnsAfterOnePoll) {
  ShellAndWait("/bin/sh", {"-c", "echo $$ > \"$1\"; exec sleep 30", "sh", dir_ + "/pid"}, -5);
  pid_t pid = ReadPid("pid");
  ASSERT_GT(pid, 0);
  int status;
  EXPECT_EQ(waitpid(pid, &status, WNOHANG), 0);
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
}

TEST_F(ShellAndWaitTest, ProgramThatCannotStartRaises) {
  struct Case {
    std::string program;
    int32_t number;
  };
  const std::string not_executable = dir_ + "/plain.txt";
  ASSERT_TRUE(AppendWhole(not_executable, "text\n"));
  // A path that leads to no file gives 53, as does the empty name, which is turned away before any
  // spawn. The last two exist but cannot be executed, which gives 75.
  const Case cases[] = {
      {dir_ + "/missing", kErrFileNotFound},
      {dir_ + "/no-folder/prog", kErrFileNotFound},
      {"", kErrFileNotFound},
      {not_executable, kErrPathAccess},
      {dir_, kErrPathAccess},
  };
  for (const Case& c : cases) {
    try {
      ShellAndWait(c.program, {"x"}, 5);
      ADD_FAILURE() << c.program << " started";
    } catch (const RunError& e) {
      EXPECT_EQ(e.number(), c.number) << c.program;
    }
  }
  EXPECT_TRUE(NoChildLeft());
}

}  // namespace
}  // namespace fm

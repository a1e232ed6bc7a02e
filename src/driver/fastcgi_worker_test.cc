// The FastCGI worker's connections: one whose records stop, and one the web server keeps open
// and idle, must not keep another from being answered. The worker runs in a child process on a
// unix socket of a test folder, with its wait for a stalled request shortened through its hook.
#include "driver/fastcgi_worker.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/files.h"
#include "config/error_log.h"
#include "testing/temp_folder.h"

namespace fm {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kIdleLimitMs = 1500;

std::string Record(int type, const std::string& content) {
  const size_t padding = (8 - content.size() % 8) % 8;
  std::string out = {1,
                     static_cast<char>(type),
                     0,
                     1,
                     static_cast<char>(content.size() >> 8),
                     static_cast<char>(content.size() & 0xff),
                     static_cast<char>(padding),
                     0};
  return out + content + std::string(padding, '\0');
}

std::string Pair(const std::string& name, const std::string& value) {
  // Names and values here are all shorter than 128 bytes: one length byte each.
  return std::string(1, static_cast<char>(name.size())) +
         std::string(1, static_cast<char>(value.size())) + name + value;
}

// The begin record (asking the worker to keep the connection when `keep`) and the parameters.
std::string Head(const std::map<std::string, std::string>& env, bool keep) {
  std::string params;
  for (const auto& [name, value] : env) params += Pair(name, value);
  return Record(1, std::string{0, 1, static_cast<char>(keep ? 1 : 0), 0, 0, 0, 0, 0}) +
         Record(4, params) + Record(4, "");
}

std::map<std::string, std::string> Get(const std::string& query) {
  return {{"GATEWAY_INTERFACE", "CGI/1.1"},
          {"REQUEST_METHOD", "GET"},
          {"QUERY_STRING", query},
          {"SCRIPT_NAME", "/cgi-bin/flyermill"}};
}

std::string WholeGet(const std::string& query, bool keep = false) {
  return Head(Get(query), keep) + Record(5, "");
}

class FastCgiWorkerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = folder_.path();
    for (const char* name : {"db", "docs", "brochures", "tmp", "agents", "wwwroot"}) {
      ASSERT_EQ(::mkdir((dir_ + name).c_str(), 0755), 0);
    }
    ASSERT_TRUE(AppendWhole(dir_ + "db/KOVA.db", ""));
    ASSERT_TRUE(AppendWhole(dir_ + "flyermill.ini",
                            "database path=db/\r\nbrochure path=brochures/\r\ndoc path=docs/\r\n"
                            "temp path=tmp/\r\nagent photo path=agents/\r\nweb root=wwwroot/\r\n"
                            "db provider=sqlite\r\nsite host=example-homes.com\r\n"));
    socket_ = dir_ + "worker.sock";
    std::string error;
    const int listen_fd = ListenOn(socket_, &error);
    ASSERT_GE(listen_fd, 0) << error;
    worker_ = ::fork();
    ASSERT_GE(worker_, 0);
    if (worker_ == 0) {
      SetLogPlace(dir_, "flyermill");
      ::_exit(ServeFastCgiOn(listen_fd, kIdleLimitMs));
    }
    ::close(listen_fd);
  }

  void TearDown() override {
    for (int fd : open_) ::close(fd);
    if (worker_ <= 0) return;
    ::kill(worker_, SIGTERM);
    for (int i = 0; i < 100; ++i) {
      int status = 0;
      if (::waitpid(worker_, &status, WNOHANG) == worker_) {
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ::kill(worker_, SIGKILL);
    ::waitpid(worker_, nullptr, 0);
    ADD_FAILURE() << "the worker did not end at SIGTERM";
  }

  int Connect() {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socket_.c_str(), sizeof address.sun_path - 1);
    EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // No read of the test waits for ever.
    timeval limit{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    open_.push_back(fd);
    return fd;
  }

  void Close(int fd) {
    ::close(fd);
    open_.erase(std::find(open_.begin(), open_.end(), fd));
  }

  static void Send(int fd, const std::string& bytes) {
    ASSERT_EQ(::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(bytes.size()));
  }

  // The standard output of the answer, read up to its end-request record; nothing when the
  // connection ended (or stayed silent for 10 s) first.
  static std::optional<std::string> Answer(int fd) {
    std::string pending, out;
    const auto record_size = [&pending] {
      return size_t{8} +
             ((static_cast<size_t>(static_cast<unsigned char>(pending[4])) << 8) |
              static_cast<unsigned char>(pending[5])) +
             static_cast<unsigned char>(pending[6]);
    };
    for (;;) {
      while (pending.size() < 8 || pending.size() < record_size()) {
        char buffer[65536];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) return std::nullopt;
        pending.append(buffer, static_cast<size_t>(n));
      }
      const int type = pending[1];
      const size_t length =
          (static_cast<unsigned char>(pending[4]) << 8) | static_cast<unsigned char>(pending[5]);
      const size_t padding = static_cast<unsigned char>(pending[6]);
      if (type == 6) out += pending.substr(8, length);
      if (type == 3) return out;
      pending.erase(0, 8 + length + padding);
    }
  }

  // Whether the worker closed `fd` without a byte of answer (a reset when it left the stalled
  // bytes unread), rather than keeping it open.
  static bool ClosedUnanswered(int fd) {
    char byte;
    const ssize_t n = ::recv(fd, &byte, 1, 0);
    return n == 0 || (n < 0 && errno == ECONNRESET);
  }

  // The error-log lines that tell of a dropped request.
  std::vector<std::string> DropLines() const {
    std::string log;
    ReadWholeFile(dir_ + "flyermill.err.log", &log);
    std::vector<std::string> lines;
    for (size_t at = 0; at < log.size();) {
      size_t end = log.find("\r\n", at);
      if (end == std::string::npos) end = log.size();
      const std::string line = log.substr(at, end - at);
      if (line.find("FastCGI request dropped") != std::string::npos) lines.push_back(line);
      at = end + 2;
    }
    return lines;
  }

  static double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
  }

  TempFolder folder_{"fastcgi_worker_test"};
  std::string dir_;
  std::string socket_;
  pid_t worker_ = -1;
  std::vector<int> open_;
};

const char kQuery[] = "xlid=5&template=2";
const char kRedirect[] = "Status: 302 Object moved";

TEST_F(FastCgiWorkerTest, ARequestWhoseRecordsStopKeepsNoOtherClientWaitingAndIsDropped) {
  const std::string head = Head(Get(kQuery), false);
  const std::map<std::string, std::string> post = {
      {"GATEWAY_INTERFACE", "CGI/1.1"},
      {"REQUEST_METHOD", "POST"},
      {"CONTENT_LENGTH", "100"},
      {"CONTENT_TYPE", "application/x-www-form-urlencoded"}};
  const struct Case {
    const char* name;
    std::string sent;       // what the stalled client sends before it stops
    bool others_wait;       // whether the worker waits for it before answering others
    std::string line_ends;  // the end of its one log line
  } cases[] = {
      // Half the parameters: the worker has not begun the request and serves others meanwhile.
      {"head", head.substr(0, head.size() / 2), false,
       "after " + std::to_string(head.size() / 2) + " bytes of its head"},
      // The whole head and 8 of 100 body bytes: the request is being served, and its body read
      // waits for the next record until the limit.
      {"body", Head(post, false) + Record(5, "xlid=5&t"), true, "after 8 of its 100 body bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ::unlink((dir_ + "flyermill.err.log").c_str());
    const int stalled = Connect();
    Send(stalled, c.sent);
    const auto stopped = Clock::now();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));

    const int other = Connect();
    Send(other, WholeGet(kQuery));
    const auto answer = Answer(other);
    Close(other);
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->rfind(kRedirect, 0), 0u) << *answer;
    const double answered_after = SecondsSince(stopped);
    if (c.others_wait) {
      EXPECT_GE(answered_after, kIdleLimitMs / 1000.0 - 0.05);
    } else {
      EXPECT_LT(answered_after, kIdleLimitMs / 1000.0);
    }

    // The stalled request gets no answer: its connection is closed after the limit.
    EXPECT_TRUE(ClosedUnanswered(stalled));
    const double dropped_after = SecondsSince(stopped);
    EXPECT_GE(dropped_after, kIdleLimitMs / 1000.0 - 0.05);
    EXPECT_LT(dropped_after, kIdleLimitMs / 1000.0 + 3);
    const auto lines = DropLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(
        lines[0].find("\t0:\tFastCGI request dropped: nothing arrived for 1.5 s " + c.line_ends),
        std::string::npos)
        << lines[0];
    EXPECT_EQ(lines[0].size() - lines[0].rfind(c.line_ends), c.line_ends.size()) << lines[0];
  }
}

// The processor time the worker has used so far, in clock ticks.
long WorkerTicks(pid_t worker) {
  std::string stat;
  ReadWholeFile("/proc/" + std::to_string(worker) + "/stat", &stat);
  // After the command's closing parenthesis: state, then fields 4 to 13, then utime and stime.
  std::istringstream fields(stat.substr(stat.rfind(')') + 2));
  std::string field;
  long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14) utime = std::stol(field);
    if (i == 15) stime = std::stol(field);
  }
  return utime + stime;
}

TEST_F(FastCgiWorkerTest, AClientThatLeavesMidHeadIsForgottenWithoutALine) {
  const std::string head = Head(Get(kQuery), false);
  const int leaving = Connect();
  Send(leaving, head.substr(0, head.size() / 2));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  Close(leaving);
  // The worker neither spins on the closed connection nor waits for it.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const long before = WorkerTicks(worker_);
  std::this_thread::sleep_for(std::chrono::milliseconds(kIdleLimitMs + 300));
  EXPECT_LT(WorkerTicks(worker_) - before, 10);
  const int other = Connect();
  Send(other, WholeGet(kQuery));
  const auto answer = Answer(other);
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(answer->rfind(kRedirect, 0), 0u);
  EXPECT_TRUE(DropLines().empty());
}

TEST_F(FastCgiWorkerTest, AKeptIdleConnectionDoesNotBlockANewOne) {
  const int kept = Connect();
  Send(kept, WholeGet(kQuery, true));
  const auto first = Answer(kept);
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->rfind(kRedirect, 0), 0u);

  // The kept connection idles; new connections come and are answered, one after another.
  for (int i = 0; i < 3; ++i) {
    const auto start = Clock::now();
    const int other = Connect();
    Send(other, WholeGet(kQuery));
    const auto answer = Answer(other);
    // A web server closes a connection it does not keep once the answer has ended.
    Close(other);
    ASSERT_TRUE(answer.has_value()) << i;
    EXPECT_TRUE(*answer == *first);
    EXPECT_LT(SecondsSince(start), kIdleLimitMs / 1000.0);
  }
  // The kept connection still serves its next request, however long it idled.
  std::this_thread::sleep_for(std::chrono::milliseconds(kIdleLimitMs + 200));
  Send(kept, WholeGet(kQuery, true));
  const auto again = Answer(kept);
  ASSERT_TRUE(again.has_value());
  EXPECT_TRUE(*again == *first);
  EXPECT_TRUE(DropLines().empty());
}

}  // namespace
}  // namespace fm

/*
 * Serves scripted HTTP replies on a loopback port from inside the test process, and provides ports
 * where a connection attempt fails or hangs. One thread accepts connections and hands each to a
 * thread of its own, which reads a single request, counts a hit for its path, runs the handler
 * registered for that path and sends the reply piece by piece before closing. Handlers, hit counts
 * and the worker list are shared between these threads under mu_, and stop_ tells the loops to
 * end.
 */
#include "testing/download_test_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "base/text.h"

namespace fm::test_http {
namespace {

const char* Reason(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 302:
      return "Found";
    case 304:
      return "Not Modified";
    case 404:
      return "Not Found";
    case 500:
      return "Internal Server Error";
    default:
      return "Status";
  }
}

// Port 0 lets the kernel pick a free port, and getsockname reads back which one. The socket is
// bound but not yet listening; the caller owns it. On -1, *port is left unchanged.
int BindLoopback(int* port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  socklen_t len = sizeof addr;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    ::close(fd);
    return -1;
  }
  *port = ntohs(addr.sin_port);
  return fd;
}

}  // namespace

// Starts at the CRLF that ends the request line, so that line is never matched. The first matching
// header wins; an absent one gives an empty string.
std::string HttpRequest::Header(std::string_view name) const {
  size_t pos = head.find("\r\n");
  while (pos != std::string::npos && pos + 2 < head.size()) {
    size_t end = head.find("\r\n", pos + 2);
    if (end == std::string::npos) break;
    std::string_view line = std::string_view(head).substr(pos + 2, end - pos - 2);
    // The size test keeps the index in range, and the colon test stops "Content" from matching
    // "Content-Length: 5".
    if (line.size() > name.size() && line[name.size()] == ':' && StartsWithNoCase(line, name)) {
      return Trim(line.substr(name.size() + 1));
    }
    pos = end;
  }
  return "";
}

// Finds repeated headers, which Header hides by returning at the first match.
int HttpRequest::HeaderCount(std::string_view name) const {
  int count = 0;
  size_t pos = head.find("\r\n");
  while (pos != std::string::npos && pos + 2 < head.size()) {
    size_t end = head.find("\r\n", pos + 2);
    if (end == std::string::npos) break;
    std::string_view line = std::string_view(head).substr(pos + 2, end - pos - 2);
    if (line.size() > name.size() && line[name.size()] == ':' && StartsWithNoCase(line, name)) {
      ++count;
    }
    pos = end;
  }
  return count;
}

// The reply is one piece without a pause. Without a length, the client learns where the body ends
// from the connection closing. Header lines are passed without their CRLF.
HttpReply MakeReply(int status, std::string body, std::vector<std::string> header_lines,
                    bool with_length) {
  std::string head = "HTTP/1.1 " + std::to_string(status) + " " + Reason(status) + "\r\n";
  for (const std::string& line : header_lines) head += line + "\r\n";
  if (with_length) head += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  head += "Connection: close\r\n\r\n";
  return HttpReply{{{head + body, 0}}};
}

TestHttpServer::TestHttpServer() {
  listen_fd_ = BindLoopback(&port_);
  if (listen_fd_ < 0 || ::listen(listen_fd_, 64) != 0) {
    std::perror("test server");
    std::abort();
  }
  // Listening has already begun, so a client that connects before this thread runs waits in the
  // queue.
  acceptor_ = std::thread([this] { AcceptLoop(); });
}

TestHttpServer::~TestHttpServer() {
  stop_ = true;
  // Joined first, so no worker can be added after the list is taken.
  acceptor_.join();
  std::vector<std::thread> workers;
  {
    std::lock_guard<std::mutex> lock(mu_);
    workers.swap(workers_);
  }
  // Joined without holding mu_, because Serve locks it and would otherwise deadlock with this
  // thread.
  for (std::thread& w : workers) w.join();
  ::close(listen_fd_);
}

std::string TestHttpServer::Url(std::string_view path_and_query) const {
  return "http://127.0.0.1:" + std::to_string(port_) + std::string(path_and_query);
}

void TestHttpServer::Handle(const std::string& path, Handler handler) {
  std::lock_guard<std::mutex> lock(mu_);
  handlers_[path] = std::move(handler);
}

int TestHttpServer::Hits(const std::string& path) const {
  std::lock_guard<std::mutex> lock(mu_);
  auto it = hits_.find(path);
  return it == hits_.end() ? 0 : it->second;
}

void TestHttpServer::AcceptLoop() {
  while (!stop_) {
    pollfd p{listen_fd_, POLLIN, 0};
    // The 20 ms timeout bounds how long a stop goes unnoticed.
    if (::poll(&p, 1, 20) <= 0) continue;
    int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    std::lock_guard<std::mutex> lock(mu_);
    workers_.emplace_back([this, fd] { Serve(fd); });
  }
}

void TestHttpServer::Serve(int fd) {
  // Every read waits at most two seconds, so a silent client cannot hold the server.
  timeval tv{2, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  std::string data;
  char buf[4096];
  size_t head_end = std::string::npos;
  while (head_end == std::string::npos && data.size() < (1u << 16)) {
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    data.append(buf, static_cast<size_t>(n));
    head_end = data.find("\r\n\r\n");
  }
  if (head_end == std::string::npos) {
    ::close(fd);
    return;
  }
  HttpRequest req;
  req.head = data.substr(0, head_end + 4);
  // The reads may already have picked up part of the body; those bytes count towards
  // Content-Length below.
  req.body = data.substr(head_end + 4);
  {
    size_t line_end = req.head.find("\r\n");
    std::string line = req.head.substr(0, line_end);
    // "GET /a?x=1 HTTP/1.1" splits at its first and last space; the target then gives path "/a"
    // and query "x=1".
    size_t a = line.find(' ');
    size_t b = line.rfind(' ');
    if (a != std::string::npos && b > a) {
      req.method = line.substr(0, a);
      req.target = line.substr(a + 1, b - a - 1);
      req.version = line.substr(b + 1);
    }
    size_t q = req.target.find('?');
    req.path = req.target.substr(0, q);
    if (q != std::string::npos) req.query = req.target.substr(q + 1);
  }
  // A missing header parses as 0, which skips the body loop.
  const size_t length = std::strtoul(req.Header("Content-Length").c_str(), nullptr, 10);
  while (req.body.size() < length && req.body.size() < (1u << 20)) {
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    req.body.append(buf, static_cast<size_t>(n));
  }

  // Copied under the lock but run after its release, so a handler may call Handle or Hits itself
  // and a slow one does not block other connections.
  Handler handler;
  {
    std::lock_guard<std::mutex> lock(mu_);
    ++hits_[req.path];
    auto it = handlers_.find(req.path);
    if (it != handlers_.end()) handler = it->second;
  }
  HttpReply reply = handler ? handler(req) : MakeReply(404, "no such page");
  for (const HttpReply::Piece& piece : reply.pieces) {
    // Pauses end early when the server stops, so no test waits for them.
    for (int waited = 0; waited < piece.pause_ms && !stop_; waited += 10) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (stop_) break;
    // MSG_NOSIGNAL turns a client that hung up into an error here instead of a SIGPIPE that would
    // end the test process.
    if (!piece.bytes.empty() &&
        ::send(fd, piece.bytes.data(), piece.bytes.size(), MSG_NOSIGNAL) < 0) {
      break;
    }
  }
  ::close(fd);
}

// The port is released before returning, so nothing here listens on it. Returns 0 if binding
// failed.
int UnusedPort() {
  int port = 0;
  int fd = BindLoopback(&port);
  if (fd >= 0) ::close(fd);
  return port;
}

FullListener::FullListener() {
  int fd = BindLoopback(&port_);
  if (fd < 0 || ::listen(fd, 0) != 0) {
    std::perror("full listener");
    std::abort();
  }
  fds_.push_back(fd);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<uint16_t>(port_));
  // Nobody accepts: these attempts fill the queue, and later SYNs are dropped.
  for (int i = 0; i < 3; ++i) {
    // Non-blocking, so connect returns at once even when the queue is full. The sockets stay open
    // until the destructor to keep their places.
    int c = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (c < 0) continue;
    ::connect(c, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    fds_.push_back(c);
  }
  // Gives the handshakes time to settle before a test connects.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
}

FullListener::~FullListener() {
  for (int fd : fds_) ::close(fd);
}

// Changes the environment of the whole process, so call it before other threads may read it.
void ClearProxyEnvironment() {
  for (const char* name :
       {"http_proxy", "https_proxy", "all_proxy", "HTTPS_PROXY", "ALL_PROXY", "HTTP_PROXY"}) {
    ::unsetenv(name);
  }
}

}  // namespace fm::test_http

// A small HTTP server on 127.0.0.1 for the HTTP client's tests. It answers each connection on
// its own thread with whatever bytes a handler returns, pauses included, and then closes the
// connection, so tests can serve broken, slow and cut-off responses as easily as good ones.
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace fm::test_http {

struct HttpRequest {
  std::string method, target, version;
  std::string head;  // the request line and header lines as received, blank line included
  std::string body;
  std::string path;   // the target up to "?"
  std::string query;  // the target after "?"
  // The value of the first header line called `name` (any letter case); empty if none.
  std::string Header(std::string_view name) const;
  // How many header lines are called `name`.
  int HeaderCount(std::string_view name) const;
};

// Raw bytes to send, each piece after its pause; the connection is closed after the last piece.
struct HttpReply {
  struct Piece {
    std::string bytes;
    int pause_ms = 0;
  };
  std::vector<Piece> pieces;
};

// A whole response: status line "HTTP/1.1 <status> <reason>", the given header lines (each
// "Name: value"), a Content-Length unless `with_length` is false, and the body.
HttpReply MakeReply(int status, std::string body, std::vector<std::string> header_lines = {},
                    bool with_length = true);

class TestHttpServer {
 public:
  using Handler = std::function<HttpReply(const HttpRequest&)>;

  TestHttpServer();
  ~TestHttpServer();
  TestHttpServer(const TestHttpServer&) = delete;
  TestHttpServer& operator=(const TestHttpServer&) = delete;

  int port() const { return port_; }
  // "http://127.0.0.1:<port>" followed by `path_and_query`.
  std::string Url(std::string_view path_and_query) const;
  // Answers requests for `path` (query ignored); other paths get a 404.
  void Handle(const std::string& path, Handler handler);
  // Requests received for `path` so far.
  int Hits(const std::string& path) const;

 private:
  void AcceptLoop();
  void Serve(int fd);

  int listen_fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  mutable std::mutex mu_;
  std::map<std::string, Handler> handlers_;
  std::map<std::string, int> hits_;
  std::vector<std::thread> workers_;
  std::thread acceptor_;
};

// A port on 127.0.0.1 where nothing listens (bound once and released).
int UnusedPort();

// Takes the proxy settings out of the environment, so that the HTTP client's requests to
// 127.0.0.1 go to the test's own server and not to a proxy the environment names.
void ClearProxyEnvironment();

// A listening port on 127.0.0.1 whose accept queue is full, so that a new connection attempt
// neither succeeds nor fails until the client's own connect limit ends it.
class FullListener {
 public:
  FullListener();
  ~FullListener();
  FullListener(const FullListener&) = delete;
  FullListener& operator=(const FullListener&) = delete;
  int port() const { return port_; }

 private:
  int port_ = 0;
  std::vector<int> fds_;
};

}  // namespace fm::test_http

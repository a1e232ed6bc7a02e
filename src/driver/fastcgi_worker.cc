#include "driver/fastcgi_worker.h"

#include <arpa/inet.h>
#include <fcgiapp.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>

#include "base/files.h"
#include "base/run_error.h"
#include "cgi/request.h"
#include "codec/image.h"
#include "config/error_log.h"
#include "config/settings.h"
#include "driver/request_driver.h"
#include "render/layout_pictures.h"

namespace fm {

namespace {

volatile sig_atomic_t g_stop = 0;

void OnTerminate(int) {
  g_stop = 1;
  FCGX_ShutdownPending();
}

// The layout pictures a worker keeps, packed: both sample backgrounds take under 2 MB; a
// photographic one, which packs to about its decoded size (25 MB), is decoded at every request
// instead, so that a worker stays small.
constexpr size_t kKeptPictureBytes = size_t{16} << 20;

// Memory of big pictures kept from one request to the next: the page's canvas (26 MB) and a
// photo's, not every size the worker ever met.
constexpr size_t kKeptPictureMemory = size_t{32} << 20;

// The socket's own queue: enough for a burst while every worker is busy.
constexpr int kBacklog = 128;

int Fail(std::string* error, const std::string& what) {
  *error = what + ": " + std::strerror(errno);
  return -1;
}

int ListenUnix(const std::string& path, std::string* error) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (path.size() >= sizeof addr.sun_path) {
    *error = "socket path too long: " + path;
    return -1;
  }
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return Fail(error, "socket");
  struct stat st;
  if (::lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) {
    // A socket left by a worker that ended is taken over; one that still answers is not.
    const int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const bool live =
        probe >= 0 && ::connect(probe, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    if (probe >= 0) ::close(probe);
    if (live) {
      ::close(fd);
      *error = "another program listens on " + path;
      return -1;
    }
    ::unlink(path.c_str());
  }
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, kBacklog)) {
    const int saved = errno;
    ::close(fd);
    errno = saved;
    return Fail(error, "listening on " + path);
  }
  return fd;
}

int ListenLoopback(const std::string& address, std::string* error) {
  // "127.0.0.1:PORT" or "[::1]:PORT".
  const size_t colon = address.rfind(':');
  const std::string host = colon == std::string::npos ? std::string() : address.substr(0, colon);
  const std::string port_text =
      colon == std::string::npos ? std::string() : address.substr(colon + 1);
  char* end = nullptr;
  const long port = port_text.empty() ? -1 : std::strtol(port_text.c_str(), &end, 10);
  if (port < 1 || port > 65535 || *end != '\0') {
    *error = "not a port: \"" + port_text + "\"";
    return -1;
  }
  sockaddr_storage storage{};
  socklen_t length = 0;
  int family = 0;
  if (host == "127.0.0.1") {
    auto* in = reinterpret_cast<sockaddr_in*>(&storage);
    in->sin_family = family = AF_INET;
    in->sin_port = htons(static_cast<uint16_t>(port));
    in->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    length = sizeof *in;
  } else if (host == "[::1]") {
    auto* in6 = reinterpret_cast<sockaddr_in6*>(&storage);
    in6->sin6_family = family = AF_INET6;
    in6->sin6_port = htons(static_cast<uint16_t>(port));
    in6->sin6_addr = in6addr_loopback;
    length = sizeof *in6;
  } else {
    *error =
        "give an absolute unix socket path, 127.0.0.1:PORT or [::1]:PORT (FastCGI has no "
        "authentication: a worker listens on this host only), not \"" +
        address + "\"";
    return -1;
  }
  const int fd = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return Fail(error, "socket");
  const int on = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&storage), length) != 0 || ::listen(fd, kBacklog)) {
    const int saved = errno;
    ::close(fd);
    errno = saved;
    return Fail(error, "listening on " + address);
  }
  return fd;
}

// The variables of one FastCGI request, looked up in its own parameter list.
std::string RequestVariable(FCGX_Request* request, const char* name) {
  const char* value = FCGX_GetParam(name, request->envp);
  return value ? std::string(value) : std::string();
}

CgiStreams StreamsOf(FCGX_Request* request) {
  CgiStreams io;
  io.read = [request](char* buffer, size_t size) -> long {
    return FCGX_GetStr(buffer, static_cast<int>(std::min<size_t>(size, INT_MAX)), request->in);
  };
  io.write = [request](std::string_view bytes) {
    // Once the server has gone (the client left early), every later write fails at once; the
    // request still ends as it would, its picture deleted.
    while (!bytes.empty()) {
      const int n = static_cast<int>(std::min<size_t>(bytes.size(), INT_MAX));
      if (FCGX_PutStr(bytes.data(), n, request->out) != n) return false;
      bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
  };
  return io;
}

// One request, whatever becomes of it: the worker goes on as it was.
void ServeOne(FCGX_Request* request) {
  // The copies of log lines go to the request's error stream, which the web server writes to
  // its own error log, and name this request only.
  ClearLogContext();
  SetLogMirror([request](std::string_view line) {
    FCGX_PutStr(line.data(), static_cast<int>(std::min<size_t>(line.size(), INT_MAX)),
                request->err);
  });
  CgiStartRequest(
      CgiIo{-1, -1, [request](const char* name) { return RequestVariable(request, name); }},
      StreamsOf(request));
  try {
    ServeRequest();
  } catch (const RunError& e) {
    LogError(e.number(), e.description() + " [in request]");
  } catch (const std::bad_alloc&) {
    LogError(7, "Out of memory [in request]");
  } catch (const std::exception& e) {
    LogError(51, std::string("Internal error: ") + e.what() + " [in request]");
  } catch (...) {
    LogError(51, "Internal error [in request]");
  }
  // Nothing of this request's streams may be reached once they are finished.
  CgiStartRequest(CgiIo{-1, -1, [](const char*) { return std::string(); }}, CgiStreams());
  SetLogMirror(nullptr);
  ClearLogContext();
}

// Waits for the next request, with SIGTERM let through only while waiting, so that a SIGTERM
// either ends the wait or is held until the request in progress is answered. The next request
// comes on a new connection, or on the last one when the web server keeps its connections open
// (nginx's fastcgi_keep_conn): `kept_fd` is that connection, or -1. False when the worker is to
// end.
bool WaitForRequest(int listen_fd, int kept_fd, const sigset_t& waiting_mask) {
  while (!g_stop) {
    pollfd ready[2] = {{listen_fd, POLLIN, 0}, {kept_fd, POLLIN, 0}};
    const int polled = ::ppoll(ready, kept_fd >= 0 ? 2 : 1, nullptr, &waiting_mask);
    if (polled > 0) return !g_stop;
    if (polled < 0 && errno != EINTR) return false;
  }
  return false;
}

}  // namespace

bool StdinIsListeningSocket() {
  int listening = 0;
  socklen_t length = sizeof listening;
  return ::getsockopt(0, SOL_SOCKET, SO_ACCEPTCONN, &listening, &length) == 0 && listening != 0;
}

int ListenOn(const std::string& address, std::string* error) {
  if (!address.empty() && address[0] == '/') return ListenUnix(address, error);
  return ListenLoopback(address, error);
}

int ServeFastCgi(const std::string& address) {
  ::signal(SIGPIPE, SIG_IGN);
  Config().AppPath = ProgramFolder();
  Config().ProgramName = ProgramBaseName();

  int listen_fd = 0;
  FileIdentity own_socket;
  if (!address.empty()) {
    std::string error;
    listen_fd = ListenOn(address, &error);
    if (listen_fd < 0) {
      std::fprintf(stderr, "flyermill: %s\n", error.c_str());
      return 1;
    }
    if (address[0] == '/') IdentityOf(address, &own_socket);
  }

  // SIGTERM is held while a request is served and let through only while waiting for the next.
  struct sigaction term {};
  term.sa_handler = OnTerminate;
  sigemptyset(&term.sa_mask);
  term.sa_flags = 0;
  ::sigaction(SIGTERM, &term, nullptr);
  sigset_t term_only, waiting_mask;
  sigemptyset(&term_only);
  sigaddset(&term_only, SIGTERM);
  ::sigprocmask(SIG_BLOCK, &term_only, &waiting_mask);
  sigdelset(&waiting_mask, SIGTERM);

  KeepLayoutPictures(kKeptPictureBytes);
  FCGX_Init();
  FCGX_Request request;
  FCGX_InitRequest(&request, listen_fd, FCGI_FAIL_ACCEPT_ON_INTR);
  int64_t served = 0;
  // The header names the request's connection; it stays open after a request only when the web
  // server asked to keep it.
  while (WaitForRequest(listen_fd, request.ipcFd, waiting_mask)) {
    // Another worker on the same socket may have taken the connection: the accept may wait for
    // the next one, and SIGTERM must be able to end that wait.
    ::sigprocmask(SIG_UNBLOCK, &term_only, nullptr);
    const int accepted = FCGX_Accept_r(&request);
    ::sigprocmask(SIG_BLOCK, &term_only, nullptr);
    if (accepted < 0) {
      if (g_stop) break;
      // A failing accept (out of descriptors, say) is tried again, not in a tight loop.
      ::usleep(10000);
      continue;
    }
    ServeOne(&request);
    ++served;
    const int64_t limit = Config().FastCgiMaxRequests;
    const bool last = limit > 0 && served >= limit;
    if (last) {
      // The socket is closed before the last answer is finished: a web server that connected
      // while the worker ends would have its request reset unanswered; refused, it goes to
      // another worker or waits for the new one.
      ::close(listen_fd);
      listen_fd = -1;
    }
    FCGX_Finish_r(&request);
    if (last) break;
    ReleaseKeptPictureMemory(kKeptPictureMemory);
  }
  FCGX_Free(&request, 1);
  if (listen_fd > 0) ::close(listen_fd);
  if (!address.empty()) {
    // The socket file goes with the worker that made it, unless another has taken its place.
    FileIdentity now;
    if (own_socket.ino != 0 && IdentityOf(address, &now) && now.ino == own_socket.ino &&
        now.dev == own_socket.dev) {
      ::unlink(address.c_str());
    }
  }
  return 0;
}

}  // namespace fm

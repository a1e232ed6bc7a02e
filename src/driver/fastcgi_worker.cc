#include "driver/fastcgi_worker.h"

#include <arpa/inet.h>
#include <fcgiapp.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <vector>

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

// Connections a worker holds while it waits (new ones and those the web server keeps open
// between requests); beyond this the one idle longest is closed, as a web server expects of a
// connection it keeps.
constexpr size_t kMaxHeldConnections = 32;

// A request's head (its begin record and parameters) is served only once the socket holds all of
// it, so that a connection whose head stops arriving keeps no other from being served. A head
// longer than this is read as it comes, under the same wait.
constexpr size_t kHeadPeekBytes = 64 * 1024;

// While a held connection holds part of a head, the worker looks at it again this often.
constexpr int kPartialHeadPollMilliseconds = 20;

std::string Seconds(int milliseconds) {
  if (milliseconds % 1000 == 0) return std::to_string(milliseconds / 1000) + " s";
  char text[32];
  std::snprintf(text, sizeof text, "%.1f s", milliseconds / 1000.0);
  return text;
}

// Thrown out of a request's body read when its records stopped arriving: the request is dropped
// unanswered.
struct RecordsStopped {
  long body_bytes;
};

// The variables of one FastCGI request, looked up in its own parameter list.
std::string RequestVariable(FCGX_Request* request, const char* name) {
  const char* value = FCGX_GetParam(name, request->envp);
  return value ? std::string(value) : std::string();
}

CgiStreams StreamsOf(FCGX_Request* request, long* body_bytes) {
  CgiStreams io;
  io.read = [request, body_bytes](char* buffer, size_t size) -> long {
    const int asked = static_cast<int>(std::min<size_t>(size, INT_MAX));
    const int n = FCGX_GetStr(buffer, asked, request->in);
    if (n > 0) *body_bytes += n;
    // The connection's receive time-out ends a read that waited too long for the next record.
    const int error = n < asked ? FCGX_GetError(request->in) : 0;
    if (n <= 0 && (error == EAGAIN || error == EWOULDBLOCK)) throw RecordsStopped{*body_bytes};
    return n;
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

// One request, whatever becomes of it: the worker goes on as it was. False when the request was
// dropped unanswered (its records stopped arriving): its connection is then to be closed.
bool ServeOne(FCGX_Request* request, int recordsIdleMilliseconds, int64_t* maxRequests) {
  // Everything this request finds out for itself starts afresh, as in a process of its own, and
  // ends with it.
  RequestContext context;
  // The copies of log lines go to the request's error stream, which the web server writes to
  // its own error log, and name this request only.
  context.log.SetMirror([request](std::string_view line) {
    FCGX_PutStr(line.data(), static_cast<int>(std::min<size_t>(line.size(), INT_MAX)),
                request->err);
  });
  long body_bytes = 0;
  CgiStartRequest(
      CgiIo{-1, -1, [request](const char* name) { return RequestVariable(request, name); }},
      StreamsOf(request, &body_bytes));
  bool answered = true;
  try {
    ServeRequest(context);
  } catch (const RecordsStopped& stopped) {
    // Nobody reads the error stream of a dropped request: the copy goes to the worker's own.
    context.log.SetMirror(nullptr);
    LogError(0, "FastCGI request dropped: nothing arrived for " + Seconds(recordsIdleMilliseconds) +
                    " after " + std::to_string(stopped.body_bytes) + " of its " +
                    RequestVariable(request, "CONTENT_LENGTH") + " body bytes");
    answered = false;
  } catch (const RunError& e) {
    LogError(e.number(), e.description() + " [in request]");
  } catch (const std::bad_alloc&) {
    LogError(kErrOutOfMemory, "Out of memory [in request]");
  } catch (const std::exception& e) {
    LogError(kErrInternal, std::string("Internal error: ") + e.what() + " [in request]");
  } catch (...) {
    LogError(kErrInternal, "Internal error [in request]");
  }
  // Nothing of this request's streams may be reached once they are finished.
  CgiStartRequest(CgiIo{-1, -1, [](const char*) { return std::string(); }}, CgiStreams());
  context.log.SetMirror(nullptr);
  *maxRequests = context.settings.FastCgiMaxRequests;
  return answered;
}

// FastCGI record types a request's head is made of.
constexpr unsigned char kBeginRequest = 1;
constexpr unsigned char kParams = 4;
constexpr size_t kRecordHeader = 8;

// Whether `bytes`, the start of what a connection holds, has a whole request head: a begin
// record, then parameter records up to the empty one that ends them. A record for the connection
// itself (request id 0) is also left to libfcgi, which answers it.
bool HasWholeHead(const unsigned char* bytes, size_t size) {
  bool begun = false;
  for (size_t at = 0; at + kRecordHeader <= size;) {
    const unsigned char type = bytes[at + 1];
    const unsigned request_id = (bytes[at + 2] << 8) | bytes[at + 3];
    const size_t content = (static_cast<size_t>(bytes[at + 4]) << 8) | bytes[at + 5];
    const size_t end = at + kRecordHeader + content + bytes[at + 6];
    if (end > size) return false;
    if (request_id == 0) return true;
    if (type == kBeginRequest) begun = true;
    if (begun && type == kParams && content == 0) return true;
    at = end;
  }
  return false;
}

using Clock = std::chrono::steady_clock;

// A connection the worker holds between requests: new, or kept open by the web server.
struct Held {
  int fd = -1;
  size_t seen = 0;          // bytes of the next request held so far; 0 while the connection idles
  Clock::time_point since;  // when `seen` last grew (or the connection came)
};

enum class HeadState { kIdle, kPartial, kWhole, kClosed };

HeadState LookAt(Held* held, Clock::time_point now) {
  static unsigned char peek[kHeadPeekBytes];
  const ssize_t n = ::recv(held->fd, peek, sizeof peek, MSG_PEEK | MSG_DONTWAIT);
  if (n == 0) return HeadState::kClosed;
  if (n < 0) {
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
      return held->seen > 0 ? HeadState::kPartial : HeadState::kIdle;
    }
    return HeadState::kClosed;
  }
  const size_t size = static_cast<size_t>(n);
  if (size == sizeof peek || HasWholeHead(peek, size)) return HeadState::kWhole;
  // A web server that gave up on a request part sent (its client left) closes the connection:
  // the bytes it left are still there to peek at, but the head will never be whole.
  pollfd hangup{held->fd, POLLRDHUP, 0};
  if (::poll(&hangup, 1, 0) > 0 && (hangup.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0) {
    return HeadState::kClosed;
  }
  if (size != held->seen) {
    held->seen = size;
    held->since = now;
  }
  return HeadState::kPartial;
}

void SetReceiveTimeout(int fd, int milliseconds) {
  timeval limit{};
  limit.tv_sec = milliseconds / 1000;
  limit.tv_usec = (milliseconds % 1000) * 1000;
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
}

// Takes one connection waiting on the listening socket, if any (another worker on the same socket
// may have taken it first).
void AcceptOne(int listen_fd, int recordsIdleMilliseconds, std::vector<Held>* held) {
  const int fd = ::accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
  if (fd < 0) {
    // Out of descriptors, say: tried again on the next round, not in a tight loop.
    if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) ::usleep(10000);
    return;
  }
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0 &&
      address.ss_family != AF_UNIX) {
    // Answers go out in pieces nobody replies to: no waiting to gather them.
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  }
  // Every read of the request (the head when it is too long to be waited for whole, the body)
  // ends after this long without a byte.
  SetReceiveTimeout(fd, recordsIdleMilliseconds);
  if (held->size() >= kMaxHeldConnections) {
    auto idlest = held->end();
    for (auto it = held->begin(); it != held->end(); ++it) {
      if (it->seen == 0 && (idlest == held->end() || it->since < idlest->since)) idlest = it;
    }
    if (idlest != held->end()) {
      ::close(idlest->fd);
      held->erase(idlest);
    }
  }
  held->push_back(Held{fd, 0, Clock::now()});
}

// Waits until the listening socket or a held connection has something, with SIGTERM let through
// only while waiting, so that a SIGTERM either ends the wait or is held until the request in
// progress is answered. False when the worker is to end.
bool WaitForWork(int listen_fd, const std::vector<Held>& held, const sigset_t& waiting_mask) {
  std::vector<pollfd> ready;
  ready.reserve(held.size() + 1);
  if (listen_fd >= 0) ready.push_back({listen_fd, POLLIN, 0});
  bool partial = false;
  for (const Held& h : held) {
    // A connection holding part of a head stays readable: it is looked at again on a short beat
    // (or when the server closes it) instead, and the others when a byte (or their end) comes.
    ready.push_back({h.fd, static_cast<short>(h.seen > 0 ? POLLRDHUP : POLLIN), 0});
    partial = partial || h.seen > 0;
  }
  const timespec beat{0, kPartialHeadPollMilliseconds * 1000000L};
  while (!g_stop) {
    const int polled =
        ::ppoll(ready.data(), ready.size(), partial ? &beat : nullptr, &waiting_mask);
    if (polled >= 0) return !g_stop;
    if (errno != EINTR) return false;
  }
  return false;
}

// The index of the held connection whose request head has come whole, or -1; connections that
// ended are closed, and one whose head stopped arriving is dropped with its line.
int NextWholeHead(int recordsIdleMilliseconds, std::vector<Held>* held) {
  const Clock::time_point now = Clock::now();
  int whole = -1;
  for (size_t i = 0; i < held->size();) {
    Held& h = (*held)[i];
    const HeadState state = LookAt(&h, now);
    if (state == HeadState::kWhole && whole < 0) whole = static_cast<int>(i);
    const bool stalled = state == HeadState::kPartial &&
                         now - h.since >= std::chrono::milliseconds(recordsIdleMilliseconds);
    if (stalled) {
      LogError(0, "FastCGI request dropped: nothing arrived for " +
                      Seconds(recordsIdleMilliseconds) + " after " + std::to_string(h.seen) +
                      " bytes of its head");
    }
    if (state == HeadState::kClosed || stalled) {
      ::close(h.fd);
      held->erase(held->begin() + static_cast<long>(i));
      continue;
    }
    ++i;
  }
  return whole;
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
  SetLogPlace(ProgramFolder(), ProgramBaseName());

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
  const int status = ServeFastCgiOn(listen_fd);
  if (!address.empty()) {
    // The socket file goes with the worker that made it, unless another has taken its place.
    FileIdentity now;
    if (own_socket.ino != 0 && IdentityOf(address, &now) && now.ino == own_socket.ino &&
        now.dev == own_socket.dev) {
      ::unlink(address.c_str());
    }
  }
  return status;
}

int ServeFastCgiOn(int listen_fd, int recordsIdleMilliseconds) {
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

  // Workers sharing the socket race for each connection: the loser's accept must not wait.
  ::fcntl(listen_fd, F_SETFL, ::fcntl(listen_fd, F_GETFL) | O_NONBLOCK);

  KeepLayoutPictures(kKeptPictureBytes);
  FCGX_Init();
  // libfcgi never accepts here: the worker hands it a connection whose request head has come
  // whole, and takes the connection back after the request when the web server keeps it open
  // (nginx's fastcgi_keep_conn). So a connection that idles or stalls never keeps the worker
  // from another.
  FCGX_Request request;
  FCGX_InitRequest(&request, -1, 0);
  std::vector<Held> held;
  int64_t served = 0;
  bool ending = false;
  for (;;) {
    sigset_t pending;
    ::sigpending(&pending);
    if (g_stop || ::sigismember(&pending, SIGTERM)) break;
    const int next = NextWholeHead(recordsIdleMilliseconds, &held);
    if (next < 0) {
      // A worker at its request limit still answers the requests already sent to it.
      const bool begun =
          std::any_of(held.begin(), held.end(), [](const Held& h) { return h.seen > 0; });
      if (ending && !begun) break;
      if (!WaitForWork(listen_fd, held, waiting_mask)) break;
      if (listen_fd >= 0) AcceptOne(listen_fd, recordsIdleMilliseconds, &held);
      continue;
    }
    const int fd = held[static_cast<size_t>(next)].fd;
    held.erase(held.begin() + next);
    request.ipcFd = fd;
    // Kept through the finishing of the previous request that FCGX_Accept_r starts with; the
    // request's own begin record then says whether the server keeps it.
    request.keepConnection = 1;
    if (FCGX_Accept_r(&request) < 0) continue;  // not a request: libfcgi has closed it
    int64_t limit = 0;                          // as the settings the request was served under say
    const bool answered = ServeOne(&request, recordsIdleMilliseconds, &limit);
    ++served;
    if (!ending && limit > 0 && served >= limit) {
      // The socket is closed before the last answer is finished: a web server that connected
      // while the worker ends would have its request reset unanswered; refused, it goes to
      // another worker or waits for the new one.
      ::close(listen_fd);
      listen_fd = -1;
      ending = true;
    }
    if (answered) {
      FCGX_Finish_r(&request);
    } else {
      // Dropped: nothing of it is sent, and the connection goes with it.
      FCGX_Free(&request, 0);
      ::close(request.ipcFd);
      request.ipcFd = -1;
    }
    if (request.ipcFd >= 0) {
      held.push_back(Held{request.ipcFd, 0, Clock::now()});
      request.ipcFd = -1;
    }
    if (!ending) ReleaseKeptPictureMemory(kKeptPictureMemory);
  }
  FCGX_Free(&request, 0);
  for (const Held& h : held) ::close(h.fd);
  if (listen_fd > 0) ::close(listen_fd);
  return 0;
}

}  // namespace fm

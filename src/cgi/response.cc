#include "cgi/response.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "base/files.h"
#include "base/run_error.h"
#include "base/text.h"
#include "cgi/request.h"
#include "config/error_log.h"

namespace fm {

void CgiWrite(std::string_view text) { CgiOutput(text); }

void CgiRedirect(const std::string& target) {
  // A CGI script names its status in a "Status:" header; a raw "HTTP/1.1" status line is only for
  // non-parsed-header scripts, and Apache turns it into a server error.
  CgiWrite("Status: 302 Object moved\r\n");
  CgiWrite("Location: " + target + "\r\n\r\n");
}

std::string CgiContentTypeLine(const std::string& path) {
  size_t dot = path.rfind('.');
  std::string extension = dot == std::string::npos ? std::string() : LCase(path.substr(dot + 1));
  if (extension == "jpg" || extension == "jpeg") return "Content-Type: image/jpeg";
  if (extension == "gif") return "Content-Type: image/gif";
  if (extension == "png") return "Content-Type: image/png";
  if (extension == "bmp") return "Content-Type: image/bmp";
  return "Content-Type: application/octetstream";
}

void CgiSendFile(const std::string& path) {
  if (!IsOrdinaryFile(path)) return;
  CgiWrite(CgiContentTypeLine(path) + "\r\n");
  CgiWrite("Connection: close\r\n\r\n");

  // Streamed in pieces so a large picture never has to fit in memory at once. Once the headers
  // are out there is no other answer to give: a file that cannot be read ends the body there.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    LogError(kErrPathAccess, "Path/File access error (reading " + path + ")");
    return;
  }
  char buffer[65536];
  while (true) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) LogError(kErrPathAccess, "Path/File access error (reading " + path + ")");
    if (n <= 0) break;
    if (!CgiOutput(std::string_view(buffer, static_cast<size_t>(n)))) break;
  }
  ::close(fd);
}

}  // namespace fm

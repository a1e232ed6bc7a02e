// The CGI response writer: the two answers of a run, an image stream or a redirect.
#pragma once

#include <string>
#include <string_view>

namespace fm {

// Writes the bytes to the gateway's output (reading the request first when it has not been read).
// Every byte is written; a failed write (a server that went away) is ignored.
void CgiWrite(std::string_view text);

// "Status: 302 Object moved" CR LF, "Location: " target CR LF CR LF; no body.
void CgiRedirect(const std::string& target);

// The Content-Type header line for a path, by the text after its last "." in lower case.
std::string CgiContentTypeLine(const std::string& path);

// Writes the content-type line, "Connection: close", an empty line and the file's bytes. Writes
// nothing when no ordinary file exists at the path.
void CgiSendFile(const std::string& path);

}  // namespace fm

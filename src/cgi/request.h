// The CGI request reader: the request's environment, query string and body, read once into a
// process-wide parameter table that the rest of the program asks by name.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace fm {

// Where the gateway reads and writes. A CGI run uses the process environment and the file
// descriptors 0 and 1; a FastCGI request brings its own streams and variables; tests put their
// own pipes and variables here.
struct CgiIo {
  int in_fd = 0;
  int out_fd = 1;
  // The value of an environment variable; empty when it is not set.
  std::function<std::string(const char* name)> env;
  // How long a body read waits for its next byte before it takes the body as it stands; tests
  // shorten it.
  int body_idle_milliseconds = 30000;
};

// A request that does not arrive on descriptors (a FastCGI request's streams): when set, these
// take the place of CgiIo's in_fd and out_fd. `read` fills up to `size` bytes and gives their
// count, 0 at the end of the body and less than 0 on a failure; `write` writes every byte or
// gives false.
struct CgiStreams {
  std::function<long(char* buffer, size_t size)> read;
  std::function<bool(std::string_view bytes)> write;
};

// Starts a new request on `io` (and `streams`, when given): forgets the request read before (its
// variables, its body and its parameter table), so that the next CgiParam or CgiWrite reads this
// one afresh.
void CgiStartRequest(CgiIo io, CgiStreams streams = CgiStreams());

// One parameter of the request. ValueLength is the decimal count of Value's bytes.
struct CgiParamEntry {
  std::string Name;
  std::string Value;
  std::string FileName;       // file parts only: the client's name after its last "\"
  std::string FileExtension;  // after the last "." of FileName
  std::string ContentType;    // file parts only
  std::string ValueLength;
};

// Bodies longer than this are not read: the request is far beyond anything this program takes.
constexpr double kCgiMaxBodyLength = 10.0 * 1024 * 1024;

// Reads the environment and the body once and fills the parameter table. Called by CgiParam and
// CgiWrite when the request has not been read yet.
void CgiInit();
// Parses QUERY_STRING and, for a POST, reads CONTENT_LENGTH bytes of body from the input and
// parses them as multipart or URL-encoded by CONTENT_TYPE.
void CgiReadBody();
// Appends the name=value items of `text` (separated by "&") to `table`; items without "=" are
// skipped.
void CgiParseUrlEncoded(std::string_view text, std::vector<CgiParamEntry>* table);
// Appends the named parts of a multipart/form-data body to `table`.
void CgiParseMultipart(std::string_view body, std::vector<CgiParamEntry>* table);
// "+" becomes a blank, then each "%" with two hexadecimal digits becomes the byte they give.
std::string CgiUrlDecode(std::string_view text);
// The byte whose value the two hexadecimal digits (either letter case) give.
char CgiHexToChar(std::string_view two_digits);

// The value of the named parameter (names match without regard to letter case); the values of
// several entries of that name are joined with ";". Empty when no entry has the name.
std::string CgiParam(std::string_view name);
// Releases the parameter table at the end of the run.
void CgiEnd();

// The request as a log line names it: the method, then its parameters as "name=value" joined by
// "&" (the request's own if it has been read, else those of QUERY_STRING); a value whose name
// is a secret's (IsSecretName) is shown as "(hidden)", a file part by its name and size, and long
// values are cut. Empty when there is no request.
std::string CgiRequestForLog();
// Whether a parameter's value is kept out of the logs: its name holds, in any letter case, one
// of the words pass, pwd, secret, token, session, apikey, api_key, auth (authorization too),
// credential, key, jwt, cookie or sid.
bool IsSecretName(std::string_view name);

// The captured value of one of the twenty request variables (empty when unset or not read yet).
std::string CgiVariable(std::string_view name);
// The filled entries of the table, in the order they were found.
const std::vector<CgiParamEntry>& CgiParamTable();
// Writes every byte to the request's output (its descriptor or its write function), for the
// response writer; reads the request first when needed. False when a write failed.
bool CgiOutput(std::string_view bytes);

}  // namespace fm

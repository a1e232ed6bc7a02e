#include "cgi/request.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <utility>

#include "base/files.h"
#include "base/numeric.h"
#include "base/text.h"
#include "config/error_log.h"

namespace fm {

namespace {

// The request variables captured at initialisation. Four drive the reader; the others are kept
// for callers.
constexpr const char* kVariables[] = {
    "HTTP_ACCEPT",     "AUTH_TYPE",       "CONTENT_LENGTH", "CONTENT_TYPE",    "GATEWAY_INTERFACE",
    "PATH_INFO",       "PATH_TRANSLATED", "QUERY_STRING",   "HTTP_REFERER",    "REMOTE_ADDR",
    "REMOTE_HOST",     "REMOTE_IDENT",    "REMOTE_USER",    "REQUEST_METHOD",  "SCRIPT_NAME",
    "SERVER_SOFTWARE", "SERVER_NAME",     "SERVER_PORT",    "SERVER_PROTOCOL", "HTTP_USER_AGENT",
};
constexpr size_t kVariableCount = sizeof(kVariables) / sizeof(kVariables[0]);

// A bound on the reads of one body, so that no input, however it behaves, keeps the run waiting.
constexpr int kMaxReads = 100000;
// A web server that streams the body and then stops sending would otherwise hold the run for as
// long as it keeps the input open.

std::string ProcessEnv(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::string(value) : std::string();
}

struct Gateway {
  CgiIo io{0, 1, ProcessEnv};
  CgiStreams streams;
  bool initialised = false;
  std::string values[kVariableCount];
  double body_length = 0;
  std::vector<CgiParamEntry> table;
};

Gateway& G() {
  static Gateway gateway;
  return gateway;
}

std::string Variable(std::string_view name) {
  for (size_t i = 0; i < kVariableCount; ++i) {
    if (name == kVariables[i]) return G().values[i];
  }
  return std::string();
}

int HexValue(char c) {
  static constexpr std::string_view kDigits = "0123456789ABCDEF";
  if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
  size_t at = kDigits.find(c);
  return at == std::string_view::npos ? -1 : static_cast<int>(at);
}

// The text between `start` and `end`; empty unless start lies before end and both are found.
std::string_view Piece(std::string_view text, size_t start, size_t end) {
  if (start == std::string_view::npos || end == std::string_view::npos || start >= end ||
      end > text.size()) {
    return std::string_view();
  }
  return text.substr(start, end - start);
}

size_t FindFrom(std::string_view text, std::string_view what, size_t from) {
  if (from == std::string_view::npos || from > text.size()) return std::string_view::npos;
  return text.find(what, from);
}

// The end of a part's content: two bytes (its CR LF) before the next boundary after `from`.
size_t ContentEnd(std::string_view body, std::string_view boundary, size_t from) {
  size_t next = FindFrom(body, boundary, from);
  if (next == std::string_view::npos || next < 2) return std::string_view::npos;
  return next - 2;
}

void AddEntry(std::vector<CgiParamEntry>* table, CgiParamEntry entry) {
  entry.ValueLength = std::to_string(entry.Value.size());
  table->push_back(std::move(entry));
}

}  // namespace

bool IsSecretName(std::string_view name) {
  // Words of the names that forms and clients give to passwords, keys, tokens and cookies; a
  // name holding one anywhere ("db_password", "X-Api-Key", "PHPSESSID") is hidden.
  static constexpr std::string_view kWords[] = {
      "pass", "pwd",        "secret", "token", "session", "apikey", "api_key",
      "auth", "credential", "key",    "jwt",   "cookie",  "sid"};
  const std::string lower = LCase(name);
  for (std::string_view word : kWords) {
    if (lower.find(word) != std::string::npos) return true;
  }
  return false;
}

std::string CgiRequestForLog() {
  constexpr size_t kMaxValue = 120;
  constexpr size_t kMaxRequest = 1000;
  Gateway& g = G();
  std::vector<CgiParamEntry> from_query;
  const std::vector<CgiParamEntry>* table = &g.table;
  std::string method;
  if (g.initialised) {
    method = Variable("REQUEST_METHOD");
  } else {
    method = g.io.env("REQUEST_METHOD");
    CgiParseUrlEncoded(g.io.env("QUERY_STRING"), &from_query);
    table = &from_query;
  }
  if (method.empty() && table->empty()) return std::string();
  std::string out = method;
  const char* separator = method.empty() ? "" : " ";
  for (const CgiParamEntry& entry : *table) {
    out += separator;
    separator = "&";
    out += entry.Name + "=";
    if (IsSecretName(entry.Name)) {
      out += "(hidden)";
    } else if (!entry.ContentType.empty() || !entry.FileName.empty()) {
      out += "(file \"" + entry.FileName.substr(0, CharacterPrefix(entry.FileName, kMaxValue)) +
             "\", " + entry.ValueLength + " bytes)";
    } else if (CharacterCount(entry.Value) > kMaxValue) {
      out += entry.Value.substr(0, CharacterPrefix(entry.Value, kMaxValue)) + "...";
    } else {
      out += entry.Value;
    }
    if (out.size() > kMaxRequest) {
      out.resize(CharacterPrefix(out, kMaxRequest));
      out += "...";
      break;
    }
  }
  return out;
}

void CgiStartRequest(CgiIo io, CgiStreams streams) {
  Gateway& g = G();
  g.io = std::move(io);
  g.streams = std::move(streams);
  if (!g.io.env) g.io.env = ProcessEnv;
  g.initialised = false;
  for (std::string& value : g.values) value.clear();
  g.body_length = 0;
  g.table.clear();
  g.table.shrink_to_fit();
}

void CgiInit() {
  Gateway& g = G();
  for (size_t i = 0; i < kVariableCount; ++i) g.values[i] = g.io.env(kVariables[i]);
  g.body_length = RoundHalfEven(NumericValue(Variable("CONTENT_LENGTH")));
  g.table.clear();
  CgiReadBody();
  g.initialised = true;
}

void CgiReadBody() {
  Gateway& g = G();
  CgiParseUrlEncoded(Variable("QUERY_STRING"), &g.table);
  if (!EqualsNoCase(Variable("REQUEST_METHOD"), "POST")) return;
  if (!(g.body_length > 0)) return;
  if (g.body_length > kCgiMaxBodyLength) {
    LogError(0, "Request body too large: CONTENT_LENGTH " + Variable("CONTENT_LENGTH"));
    return;
  }
  // Ask only for what is still missing and stop at the end of the input, so a short body ends the
  // read at once and nothing past CONTENT_LENGTH is ever taken.
  const size_t length = static_cast<size_t>(g.body_length);
  std::string body;
  body.resize(length);
  size_t have = 0;
  if (g.streams.read) {
    // A stream of the request's own (FastCGI) ends at the body's end; the server bounds its wait.
    for (int reads = 0; have < length && reads < kMaxReads; ++reads) {
      const long n = g.streams.read(body.data() + have, length - have);
      if (n <= 0) break;
      have += static_cast<size_t>(n);
    }
  }
  for (int reads = 0; !g.streams.read && have < length && reads < kMaxReads; ++reads) {
    pollfd ready{g.io.in_fd, POLLIN, 0};
    const int polled = ::poll(&ready, 1, g.io.body_idle_milliseconds);
    if (polled < 0 && errno == EINTR) continue;
    if (polled == 0) {
      LogError(0, "Request body stopped arriving: " + std::to_string(have) + " of " +
                      std::to_string(length) + " bytes, then nothing for " +
                      std::to_string(g.io.body_idle_milliseconds / 1000) +
                      " s; the body read so far is used");
      break;
    }
    ssize_t n = ::read(g.io.in_fd, body.data() + have, length - have);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    have += static_cast<size_t>(n);
  }
  body.resize(have);

  const std::string type = Variable("CONTENT_TYPE");
  if (ContainsNoCase(type, "multipart/form-data")) {
    CgiParseMultipart(body, &g.table);
  } else if (ContainsNoCase(type, "www-form-urlencoded")) {
    CgiParseUrlEncoded(body, &g.table);
  }
}

void CgiParseUrlEncoded(std::string_view text, std::vector<CgiParamEntry>* table) {
  size_t start = 0;
  while (start < text.size()) {
    size_t amp = text.find('&', start);
    std::string_view item =
        text.substr(start, amp == std::string_view::npos ? std::string_view::npos : amp - start);
    size_t eq = item.find('=');
    if (eq != std::string_view::npos) {
      CgiParamEntry entry;
      entry.Name = CgiUrlDecode(item.substr(0, eq));
      entry.Value = CgiUrlDecode(item.substr(eq + 1));
      AddEntry(table, std::move(entry));
    }
    if (amp == std::string_view::npos) break;
    start = amp + 1;
  }
}

std::string CgiUrlDecode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '+') {
      out += ' ';
    } else if (c == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 &&
               HexValue(text[i + 2]) >= 0) {
      // The decoded byte is not scanned again, so "%2541" gives "%41".
      out += CgiHexToChar(text.substr(i + 1, 2));
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

char CgiHexToChar(std::string_view two_digits) {
  int high = two_digits.size() > 0 ? HexValue(two_digits[0]) : 0;
  int low = two_digits.size() > 1 ? HexValue(two_digits[1]) : 0;
  if (high < 0) high = 0;
  if (low < 0) low = 0;
  return static_cast<char>(static_cast<unsigned char>(high * 16 + low));
}

void CgiParseMultipart(std::string_view body, std::vector<CgiParamEntry>* table) {
  constexpr size_t npos = std::string_view::npos;
  size_t first_crlf = body.find("\r\n");
  if (first_crlf == npos) return;
  const std::string_view boundary = body.substr(0, first_crlf);
  // A body that begins with CR LF has no boundary; searching for the empty text would never move
  // on to a next part.
  if (boundary.empty()) return;
  const size_t end_mark = body.find(std::string(boundary) + "--");
  if (end_mark == npos) return;

  size_t part = 0;
  while (part != npos && part < end_mark) {
    // A part is read within itself, up to the boundary that ends it. Searches that ran on into
    // later parts let every empty part take a later part's name and copy its value, so a body of
    // many empty parts cost time and memory in proportion to their number times the body.
    const size_t next_part = FindFrom(body, boundary, part + boundary.size());
    const std::string_view scope =
        body.substr(0, next_part == npos ? body.size() : next_part + boundary.size());
    CgiParamEntry entry;
    const size_t name_at = scope.find("name=", part);
    size_t name_quote = npos;
    if (name_at != npos) {
      name_quote = FindFrom(scope, "\"", name_at + 6);
      entry.Name = std::string(Piece(scope, name_at + 6, name_quote));
    }

    const size_t file_at = scope.find("filename=", part);
    const size_t next_boundary =
        FindFrom(scope, boundary, name_quote != npos ? name_quote + 1 : part + 1);
    const bool is_file = file_at != npos && next_boundary != npos && file_at < next_boundary;

    if (is_file) {
      const size_t file_quote = FindFrom(scope, "\"", file_at + 10);
      std::string file_name(Piece(scope, file_at + 10, file_quote));
      const size_t type_at =
          FindFrom(scope, "Content-Type:", file_quote != npos ? file_quote : file_at);
      size_t type_cr = npos;
      if (type_at != npos) {
        type_cr = FindFrom(scope, "\r", type_at + 14);
        entry.ContentType = std::string(Piece(scope, type_at + 14, type_cr));
      }
      if (type_cr != npos) {
        const size_t start = type_cr + 4;
        entry.Value = std::string(Piece(scope, start, ContentEnd(scope, boundary, start)));
      }
      size_t backslash = file_name.rfind('\\');
      if (backslash != std::string::npos) file_name.erase(0, backslash + 1);
      size_t dot = file_name.rfind('.');
      if (dot != std::string::npos) entry.FileExtension = file_name.substr(dot + 1);
      entry.FileName = std::move(file_name);
    } else if (name_at != npos) {
      const size_t cr = FindFrom(scope, "\r", name_at);
      if (cr != npos) {
        const size_t start = cr + 4;
        entry.Value = std::string(Piece(scope, start, ContentEnd(scope, boundary, start)));
      }
    }

    if (!entry.Name.empty()) AddEntry(table, std::move(entry));
    part = next_part;
  }
}

std::string CgiParam(std::string_view name) {
  if (!G().initialised) CgiInit();
  std::string result;
  for (const CgiParamEntry& entry : G().table) {
    if (!EqualsNoCase(entry.Name, name)) continue;
    // An empty value so far leaves no leading separator; a later empty value leaves a trailing one.
    if (result.empty()) {
      result = entry.Value;
    } else {
      result += ";" + entry.Value;
    }
  }
  return result;
}

void CgiEnd() {
  G().table.clear();
  G().table.shrink_to_fit();
}

std::string CgiVariable(std::string_view name) { return Variable(name); }

const std::vector<CgiParamEntry>& CgiParamTable() { return G().table; }

bool CgiOutput(std::string_view bytes) {
  if (!G().initialised) CgiInit();
  if (G().streams.write) return G().streams.write(bytes);
  return WriteAll(G().io.out_fd, bytes);
}

}  // namespace fm

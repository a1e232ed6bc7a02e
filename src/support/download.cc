#include "support/download.h"

#include <curl/curl.h>

#include <mutex>

#include "base/files.h"
#include "base/numeric.h"
#include "base/text.h"
#include "support/encoding.h"
#include "support/html_attributes.h"
#include "support/http_date.h"

namespace fm {
namespace {

using Clock = std::chrono::steady_clock;

// libcurl's global state is set up once per process, before the first handle.
void EnsureCurlReady() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Characters that cannot stand in a request line (blanks, controls, bytes above 127, and "#",
// which would end the address) are written as %XX; everything else is sent as given.
std::string EncodeForRequestLine(std::string_view text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    unsigned char b = static_cast<unsigned char>(c);
    if (b <= 0x20 || b >= 0x7F || c == '#') {
      out.push_back('%');
      out.push_back(kHex[b >> 4]);
      out.push_back(kHex[b & 15]);
    } else {
      out.push_back(c);
    }
  }
  return out;
}

// Splits a port written after the host name off it; a text after ":" that is not a port is
// left in place, so that the host name is refused and the load fails.
void SplitPort(DownloadAddress* a) {
  std::string& host = a->host;
  size_t colon;
  if (!host.empty() && host[0] == '[') {
    size_t close = host.find(']');
    if (close == std::string::npos || close + 1 >= host.size() || host[close + 1] != ':') return;
    colon = close + 1;
  } else {
    colon = host.rfind(':');
    if (colon == std::string::npos) return;
  }
  std::string_view digits = std::string_view(host).substr(colon + 1);
  if (digits.empty()) {
    host.resize(colon);
    return;
  }
  if (digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string_view::npos) {
    return;
  }
  int port = std::stoi(std::string(digits));
  if (port < 1 || port > 65535) return;
  a->port = port;
  host.resize(colon);
}

}  // namespace

DownloadAddress ParseDownloadAddress(std::string_view url) {
  DownloadAddress a;
  std::string work(url);
  size_t sep = work.find("://");
  if (sep != std::string::npos) {
    a.secure = LCase(work.substr(0, sep)) == "https";
    work.erase(0, sep + 3);
  }
  a.port = a.secure ? 443 : 80;
  size_t q = work.find('?');
  if (q != std::string::npos) {
    a.query = work.substr(q + 1);
    work.resize(q);
  }
  size_t slash = work.find('/');
  if (slash != std::string::npos) {
    a.path = work.substr(slash);
    work.resize(slash);
  } else {
    a.path = "/";
  }
  a.host = work;
  size_t colon = a.host.find(':');
  if (colon != std::string::npos) {
    size_t at = a.host.find('@', colon);
    if (at != std::string::npos) {
      std::string credentials = a.host.substr(0, at);
      size_t c = credentials.find(':');
      a.user = credentials.substr(0, c);
      a.password = credentials.substr(c + 1);
      a.host.erase(0, at + 1);
    }
  }
  SplitPort(&a);
  return a;
}

// The receiving side of one request, filled by libcurl's callbacks.
struct clsDownload::Transfer {
  std::string body;
  std::vector<std::string> headers;  // the current response's lines, status line first
  size_t header_bytes = 0;
  bool headers_complete = false;
  int final_responses = 0;  // status lines other than 1xx
  bool over_limit = false;
  bool started = false;  // a request has been sent on a connection
  Clock::time_point last_activity;
  size_t max_body = 0;
  size_t max_header_block = 0;

  static size_t OnBody(char* data, size_t size, size_t count, void* self) {
    auto* t = static_cast<Transfer*>(self);
    const size_t n = size * count;
    t->last_activity = Clock::now();
    const size_t room = t->max_body - t->body.size();
    if (n > room) {
      // Keep what fits and stop the transfer: the rest is never stored.
      t->body.append(data, room);
      t->over_limit = true;
      return 0;
    }
    t->body.append(data, n);
    return n;
  }

  static size_t OnHeader(char* data, size_t size, size_t count, void* self) {
    auto* t = static_cast<Transfer*>(self);
    const size_t n = size * count;
    t->last_activity = Clock::now();
    std::string line(data, n);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    if (StartsWithNoCase(line, "HTTP/")) {
      // A new response begins: after a followed redirect only the last one's lines are kept.
      t->headers.clear();
      t->header_bytes = 0;
      t->headers_complete = false;
      std::vector<std::string_view> pieces = SplitAt(line, ' ');
      if (pieces.size() < 2 || pieces[1].empty() || pieces[1][0] != '1') ++t->final_responses;
    }
    if (line.empty()) {
      t->headers_complete = true;
      return n;
    }
    // Each line and the block's end take one byte more in the raw header block.
    t->header_bytes += line.size() + 1;
    if (t->header_bytes + 1 > t->max_header_block) {
      t->headers.clear();
      t->headers_complete = false;
      t->over_limit = true;
      return 0;
    }
    t->headers.push_back(std::move(line));
    return n;
  }

  static int OnRequest(void* self, char*, char*, int, int) {
    auto* t = static_cast<Transfer*>(self);
    t->started = true;
    t->last_activity = Clock::now();
    return CURL_PREREQFUNC_OK;
  }
};

clsDownload::clsDownload() {
  EnsureCurlReady();
  Reset();
}

clsDownload::~clsDownload() {
  if (cookie_share_ != nullptr) curl_share_cleanup(static_cast<CURLSH*>(cookie_share_));
}

void clsDownload::Reset() {
  loaded_ = false;
  address_.port = 80;
  extra_headers_.clear();
  response_headers_.clear();
}

void clsDownload::addHeader(std::string_view headerName, std::string_view headerValue) {
  if (!extra_headers_.empty()) extra_headers_ += "\r\n";
  extra_headers_.append(headerName);
  extra_headers_ += ": ";
  extra_headers_.append(headerValue);
}

void clsDownload::LoadURL(const std::string& url, bool sendAsPostRequest, VbDate cacheDate) {
  const Clock::duration connect_limit = ConnectTimeout > 0
                                            ? std::chrono::milliseconds(ConnectTimeout)
                                            : Clock::duration(limits.default_connect);
  const Clock::duration receive_limit = ReceiveTimeout > 0
                                            ? std::chrono::milliseconds(ReceiveTimeout)
                                            : Clock::duration(limits.default_receive);
  // The per-piece limits alone do not bound a load: a trickling server or a chain of slow
  // redirects and refreshes could hold the caller for as long as it likes.
  const Clock::time_point deadline = Clock::now() + connect_limit + receive_limit;
  std::string current = url;
  VbDate condition = cacheDate;
  // A refresh chain that comes back to an earlier address would otherwise never end.
  for (int refreshes = 0;; ++refreshes) {
    LoadOnce(current, sendAsPostRequest, condition, deadline);
    if (!autoFollowRedirects || refreshes >= limits.max_refreshes) return;
    if (Clock::now() >= deadline) return;
    std::string next = MetaRefreshTarget(response_data_, current);
    if (next.empty()) return;
    current = std::move(next);
    condition = VbDate{};
  }
}

void clsDownload::LoadOnce(const std::string& url, bool post, VbDate cache_date,
                           Clock::time_point deadline) {
  loaded_ = false;
  response_data_.clear();
  response_headers_.clear();
  address_ = ParseDownloadAddress(url);

  CURL* easy = curl_easy_init();
  CURLU* address = curl_url();
  curl_slist* headers = nullptr;
  Transfer t;
  t.max_body = limits.max_body;
  t.max_header_block = limits.max_header_block;
  long redirects = 0;

  bool ready = easy != nullptr && address != nullptr;
  if (ready) {
    const std::string port = std::to_string(address_.port);
    const std::string path = EncodeForRequestLine(address_.path);
    ready = curl_url_set(address, CURLUPART_SCHEME, address_.secure ? "https" : "http", 0) ==
                CURLUE_OK &&
            curl_url_set(address, CURLUPART_HOST, address_.host.c_str(), 0) == CURLUE_OK &&
            curl_url_set(address, CURLUPART_PORT, port.c_str(), 0) == CURLUE_OK &&
            curl_url_set(address, CURLUPART_PATH, path.c_str(), 0) == CURLUE_OK;
    if (ready && !post && !address_.query.empty()) {
      const std::string query = EncodeForRequestLine(address_.query);
      ready = curl_url_set(address, CURLUPART_QUERY, query.c_str(), 0) == CURLUE_OK;
    }
  }

  if (ready) {
    curl_easy_setopt(easy, CURLOPT_CURLU, address);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_0));
    curl_easy_setopt(easy, CURLOPT_USERAGENT, UserAgent.c_str());
    if (!address_.user.empty()) {
      curl_easy_setopt(easy, CURLOPT_USERNAME, address_.user.c_str());
      curl_easy_setopt(easy, CURLOPT_PASSWORD, address_.password.c_str());
    }
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, autoFollowRedirects ? 1L : 0L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, static_cast<long>(limits.max_redirects));
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    // A proxy's answer to CONNECT is not the server's response.
    curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    if (!trustedCertificates.empty()) {
      curl_easy_setopt(easy, CURLOPT_CAINFO, trustedCertificates.c_str());
    }
    if (!ignoreCookies) {
      if (cookie_share_ == nullptr) {
        CURLSH* share = curl_share_init();
        if (share != nullptr) curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
        cookie_share_ = share;
      }
      // An empty file name turns the cookie engine on without reading or writing any file.
      curl_easy_setopt(easy, CURLOPT_COOKIEFILE, "");
      if (cookie_share_ != nullptr) curl_easy_setopt(easy, CURLOPT_SHARE, cookie_share_);
    }
    const long connect_ms = ConnectTimeout > 0 ? static_cast<long>(ConnectTimeout)
                                               : static_cast<long>(limits.default_connect.count());
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, connect_ms);

    headers = curl_slist_append(headers, "Pragma: no-cache");
    headers = curl_slist_append(headers, "Cache-Control: no-cache");
    if (cache_date.serial != 0) {
      const std::string condition = "If-Modified-Since: " + FormatHttpDate(cache_date);
      headers = curl_slist_append(headers, condition.c_str());
    }
    ForEachLine(extra_headers_, [&headers](std::string_view line) {
      if (line.empty()) return;
      std::string header(line);
      // libcurl reads "Name:" with nothing after it as "do not send"; "Name;" sends it empty.
      size_t colon = header.find(':');
      if (colon != std::string::npos &&
          header.find_first_not_of(' ', colon + 1) == std::string::npos) {
        header.resize(colon);
        header += ";";
      }
      headers = curl_slist_append(headers, header.c_str());
    });
    if (post) {
      headers = curl_slist_append(headers, "Content-Type: application/x-www-form-urlencoded");
      curl_easy_setopt(easy, CURLOPT_POST, 1L);
      curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                       static_cast<curl_off_t>(address_.query.size()));
      curl_easy_setopt(easy, CURLOPT_COPYPOSTFIELDS, address_.query.c_str());
    }
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);

    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Transfer::OnBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Transfer::OnHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(easy, CURLOPT_PREREQFUNCTION, &Transfer::OnRequest);
    curl_easy_setopt(easy, CURLOPT_PREREQDATA, &t);

    // The multi interface lets the wait for the next piece of the response be limited to the
    // millisecond; libcurl's own low-speed limit counts whole seconds only.
    const Clock::duration receive_limit = ReceiveTimeout > 0
                                              ? std::chrono::milliseconds(ReceiveTimeout)
                                              : Clock::duration(limits.default_receive);
    CURLM* multi = curl_multi_init();
    if (multi != nullptr && curl_multi_add_handle(multi, easy) == CURLM_OK) {
      for (;;) {
        int running = 0;
        if (curl_multi_perform(multi, &running) != CURLM_OK || running == 0) break;
        const Clock::time_point now = Clock::now();
        if (t.started && now - t.last_activity >= receive_limit) break;
        if (now >= deadline) break;
        curl_multi_poll(multi, nullptr, 0, 50, nullptr);
      }
      curl_multi_remove_handle(multi, easy);
    }
    if (multi != nullptr) curl_multi_cleanup(multi);

    curl_easy_getinfo(easy, CURLINFO_REDIRECT_COUNT, &redirects);
  }

  curl_slist_free_all(headers);
  if (easy != nullptr) curl_easy_cleanup(easy);
  if (address != nullptr) curl_url_cleanup(address);
  Keep(&t, redirects);
}

void clsDownload::Keep(Transfer* t, long redirects) {
  // A followed redirect whose target never answered leaves nothing of this load.
  const bool answered = t->final_responses > redirects;
  if (t->headers_complete && answered) response_headers_ = std::move(t->headers);
  if (answered) response_data_ = std::move(t->body);
  clsEncoding encoding;
  if (encoding.getEncoding(response_data_) == clsEncoding::kUtf8) {
    response_data_ = encoding.UTF8toANSI(response_data_);
  }
  loaded_ = true;
}

std::string clsDownload::TakeResponseForTesting(std::string_view raw, const std::string& url) {
  loaded_ = false;
  response_data_.clear();
  response_headers_.clear();
  Transfer t;
  t.max_body = limits.max_body;
  t.max_header_block = limits.max_header_block;
  // Header lines reach the callback one at a time with their line end, as libcurl hands them
  // over; the body follows the empty line.
  size_t at = 0;
  bool stopped = false;
  while (at < raw.size() && !t.headers_complete) {
    const size_t lf = raw.find('\n', at);
    const size_t end = lf == std::string_view::npos ? raw.size() : lf + 1;
    std::string line(raw.substr(at, end - at));
    at = end;
    if (Transfer::OnHeader(line.data(), 1, line.size(), &t) != line.size()) {
      stopped = true;
      break;
    }
  }
  if (!stopped && t.headers_complete && at < raw.size()) {
    std::string body(raw.substr(at));
    Transfer::OnBody(body.data(), 1, body.size(), &t);
  }
  Keep(&t, 0);
  return MetaRefreshTarget(response_data_, url);
}

std::string clsDownload::getData() const { return loaded_ ? response_data_ : ""; }

std::string clsDownload::getHeader(std::string_view headerName) const {
  if (!loaded_) return "";
  std::string out;
  if (headerName.empty()) {
    for (size_t i = 0; i < response_headers_.size(); ++i) {
      if (i > 0) out += "\r\n";
      out += response_headers_[i];
    }
    return out;
  }
  bool found = false;
  for (const std::string& line : response_headers_) {
    if (line.size() > headerName.size() && line[headerName.size()] == ':' &&
        StartsWithNoCase(line, headerName)) {
      if (found) out += ";";
      out += Trim(std::string_view(line).substr(headerName.size() + 1));
      found = true;
    }
  }
  if (!found && headerName == "Content-Length") return std::to_string(response_data_.size());
  return out;
}

int32_t clsDownload::getStatusCode() const {
  if (!loaded_) return 0;
  for (const std::string& line : response_headers_) {
    if (!StartsWithNoCase(line, "HTTP/")) continue;
    std::vector<std::string_view> pieces = SplitAt(line, ' ');
    if (pieces.size() < 2) return 504;
    return ToInt32(NumericValue(pieces[1])).value_or(504);
  }
  return 504;
}

bool clsDownload::saveToFile(const std::string& filePath) const {
  const int32_t encoding =
      ContainsNoCase(getHeader("Content-type"), "charset=UTF-8") ? clsEncoding::kUtf8 : 0;
  return clsEncoding().writeFile(filePath, response_data_, encoding, true);
}

std::string clsDownload::VBDateToRFC822Date(VbDate xDate) { return FormatHttpDate(xDate); }

VbDate clsDownload::RFC822DateToVBDate(std::string_view RFC822Date) {
  return ParseHttpDate(RFC822Date);
}

std::string clsDownload::AttributeValue(std::string_view tag, std::string_view name) {
  return HtmlAttributeValue(tag, name);
}

}  // namespace fm

// An HTTP and HTTPS client that keeps one response in memory (class clsDownload), on libcurl.
// One object serves one thread; each load waits for the whole response before it returns.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/vbdate.h"

namespace fm {

// The parts of an address as a load reads them: "scheme://user:password@host:port/path?query".
// Without "://" the address is host and path over http. Only "https" is secure; any other
// scheme is plain http.
struct DownloadAddress {
  bool secure = false;
  std::string host;
  int port = 80;  // the scheme's port unless the address names one
  std::string path = "/";
  std::string query;
  std::string user;
  std::string password;
};
DownloadAddress ParseDownloadAddress(std::string_view url);

// Limits of one load, the same for every load of the program; tests shrink them.
struct DownloadLimits {
  std::chrono::milliseconds default_connect{60000};
  std::chrono::milliseconds default_receive{60000};
  size_t max_body = size_t(16) << 20;
  size_t max_header_block = size_t(64) << 10;
  int max_redirects = 10;
  int max_refreshes = 10;
};

class clsDownload {
 public:
  clsDownload();
  ~clsDownload();
  clsDownload(const clsDownload&) = delete;
  clsDownload& operator=(const clsDownload&) = delete;

  // Agent name sent with every request.
  std::string UserAgent = "MyBrowser/1.0.2";
  // The limits of this object's loads.
  DownloadLimits limits;
  // A file of trusted certificates that servers' certificates are checked against instead of the
  // system's store (tests trust their own server with it); empty means the store.
  std::string trustedCertificates;
  // Time limits in milliseconds; 0 or less means the default of 60 seconds. The receive limit
  // is the longest wait for the next piece of the response. A whole load, its redirects and
  // refreshes included, ends once the two limits together have passed, so a server that
  // trickles its answer cannot hold the caller longer.
  int32_t ConnectTimeout = 0;
  int32_t ReceiveTimeout = 0;
  // Follows HTTP redirects (at most 10) and page refresh instructions (at most 10 per load).
  bool autoFollowRedirects = true;
  // Sends and stores no cookies. Otherwise the object keeps the cookies it receives for its
  // later requests, redirects and refreshes included.
  bool ignoreCookies = false;

  // Forgets the last response's headers, the load state and the extra headers; the properties
  // and the last body stay.
  void Reset();
  // Adds the request header line "name: value" to every later load until Reset.
  void addHeader(std::string_view headerName, std::string_view headerValue);

  // Requests `url` and keeps the response. A POST sends the address's query as its body, as a
  // form. A `cacheDate` other than 0 asks only for content modified since then. Network failures
  // are not errors: the load still ends, with whatever arrived (nothing when the server was not
  // reached: empty body, no header lines, status 504). A body that is UTF-8 by its mark or its
  // shape is decoded to Windows-1252. Unless autoFollowRedirects is false, a page refresh tag
  // naming another address loads that address instead.
  void LoadURL(const std::string& url, bool sendAsPostRequest = false, VbDate cacheDate = VbDate{});

  // The body of the last load; empty before a load has finished.
  std::string getData() const;
  // The values of the header lines named `headerName` (any letter case), trimmed and joined by
  // ";"; all header lines joined by CR LF for an empty name. "Content-Length" falls back to the
  // body's length.
  std::string getHeader(std::string_view headerName) const;
  // The code of the status line; 504 when the load received none, 0 before a load.
  int32_t getStatusCode() const;
  // Writes the body to a file: as UTF-8 with a mark when the content type says charset=UTF-8,
  // else byte for byte. The result of clsEncoding::writeFile.
  bool saveToFile(const std::string& filePath) const;

  // A local date-time as an HTTP date in Greenwich time ("Wed, 16 Dec 2026 14:05:03 GMT"), and
  // back to local time: FormatHttpDate and ParseHttpDate (support/http_date.h).
  static std::string VBDateToRFC822Date(VbDate xDate);
  static VbDate RFC822DateToVBDate(std::string_view RFC822Date);

  // The value of attribute `name` in an HTML tag's text: HtmlAttributeValue
  // (support/html_attributes.h).
  static std::string AttributeValue(std::string_view tag, std::string_view name);

  // The status line and header lines of the last response, as received.
  const std::vector<std::string>& ResponseHeaders() const { return response_headers_; }

  // Test hook: keeps `raw`, a response as a server sends it (status line and header lines up to
  // the first empty line, then the body), the way a load keeps what it receives, with no
  // network; returns the address its refresh tag leads to from `url`, empty if none.
  std::string TakeResponseForTesting(std::string_view raw, const std::string& url);

 private:
  struct Transfer;
  void LoadOnce(const std::string& url, bool post, VbDate cache_date,
                std::chrono::steady_clock::time_point deadline);
  // Keeps the headers and body of a finished transfer that answered, UTF-8 decoded.
  void Keep(Transfer* t, long redirects);

  bool loaded_ = false;
  std::string response_data_;
  std::vector<std::string> response_headers_;
  DownloadAddress address_;
  std::string extra_headers_;
  // libcurl's shared cookie store for this object's loads; made on first use.
  void* cookie_share_ = nullptr;
};

}  // namespace fm

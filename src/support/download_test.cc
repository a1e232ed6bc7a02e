#include "support/download.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "base/files.h"
#include "testing/download_test_server.h"
#include "testing/temp_folder.h"

namespace fm {
namespace {

using namespace std::string_literals;
using test_http::HttpReply;
using test_http::HttpRequest;
using test_http::MakeReply;
using test_http::TestHttpServer;

TEST(DownloadAddress, ReadsTheAddressParts) {
  struct Case {
    const char* url;
    bool secure;
    const char* host;
    int port;
    const char* path;
    const char* query;
    const char* user;
    const char* password;
  } cases[] = {
      {"https://chart.example.com/chart?cht=qr&chs=150x150&chl=x", true, "chart.example.com", 443,
       "/chart", "cht=qr&chs=150x150&chl=x", "", ""},
      {"http://example.com", false, "example.com", 80, "/", "", "", ""},
      {"HTTPS://Example.com/", true, "Example.com", 443, "/", "", "", ""},
      {"ftp://h/p", false, "h", 80, "/p", "", "", ""},
      {"example.com/a/b", false, "example.com", 80, "/a/b", "", "", ""},
      {"http://h/p?a?b", false, "h", 80, "/p", "a?b", "", ""},
      {"http://h?q/x", false, "h", 80, "/", "q/x", "", ""},
      {"http://user:pw@host/p", false, "host", 80, "/p", "", "user", "pw"},
      {"http://u:p:w@h", false, "h", 80, "/", "", "u", "p:w"},
      {"http://user@host/", false, "user@host", 80, "/", "", "", ""},
      {"http://host:8080/x", false, "host", 8080, "/x", "", "", ""},
      {"https://user:pw@host:8443", true, "host", 8443, "/", "", "user", "pw"},
      {"http://host:/", false, "host", 80, "/", "", "", ""},
      {"http://host:abc/", false, "host:abc", 80, "/", "", "", ""},
      {"http://host:70000/", false, "host:70000", 80, "/", "", "", ""},
      {"http://[::1]:8080/x", false, "[::1]", 8080, "/x", "", "", ""},
      {"", false, "", 80, "/", "", "", ""},
  };
  for (const auto& c : cases) {
    DownloadAddress a = ParseDownloadAddress(c.url);
    EXPECT_EQ(a.secure, c.secure) << c.url;
    EXPECT_EQ(a.host, c.host) << c.url;
    EXPECT_EQ(a.port, c.port) << c.url;
    EXPECT_EQ(a.path, c.path) << c.url;
    EXPECT_EQ(a.query, c.query) << c.url;
    EXPECT_EQ(a.user, c.user) << c.url;
    EXPECT_EQ(a.password, c.password) << c.url;
  }
}

TEST(Download, AnswersNothingBeforeALoad) {
  clsDownload d;
  EXPECT_EQ(d.UserAgent, "MyBrowser/1.0.2");
  EXPECT_EQ(d.ConnectTimeout, 0);
  EXPECT_EQ(d.ReceiveTimeout, 0);
  EXPECT_TRUE(d.autoFollowRedirects);
  EXPECT_FALSE(d.ignoreCookies);
  EXPECT_EQ(d.getStatusCode(), 0);
  EXPECT_EQ(d.getData(), "");
  EXPECT_EQ(d.getHeader(""), "");
  EXPECT_EQ(d.getHeader("Content-Length"), "");
}

// A response handed over as raw bytes, without a server: the path the fuzz target takes.
TEST(DownloadResponse, HeadersStatusBodyAndRefreshFromRawBytes) {
  clsDownload d;
  const std::string body = "<p><meta http-equiv=refresh content='0;url=/b'>";
  EXPECT_EQ(
      d.TakeResponseForTesting("HTTP/1.1 404 Not Found\r\nX-A: 1\r\nx-a:  2 \r\n\r\n" + body, "/a"),
      "/b");
  EXPECT_EQ(d.getStatusCode(), 404);
  EXPECT_EQ(d.getHeader("X-A"), "1;2");
  EXPECT_EQ(d.getData(), body);
  // No end of the header block: no headers are kept, and the status is the missing one's.
  EXPECT_EQ(d.TakeResponseForTesting("HTTP/1.1 200 OK\r\nX-A: 1\r\n", "/a"), "");
  EXPECT_EQ(d.getStatusCode(), 504);
}

class DownloadServer : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { test_http::ClearProxyEnvironment(); }
  void SetUp() override {
    dir_ = folder_.path();
    // Echoes the request: its head as the body, with the body after a line "--body--".
    server_.Handle("/echo", [](const HttpRequest& r) {
      return MakeReply(200, r.head + "--body--\r\n" + r.body, {"Content-Type: text/plain"});
    });
  }
  std::string Read(const std::string& path) {
    std::string s;
    EXPECT_TRUE(ReadWholeFile(path, &s)) << path;
    return s;
  }

  TestHttpServer server_;
  TempFolder folder_{"fm_download_test"};
  std::string dir_;
};

TEST_F(DownloadServer, StatusCodesBodiesAndHeaders) {
  server_.Handle("/ok", [](const HttpRequest&) {
    return MakeReply(200, "hello", {"Content-Type: text/html; charset=ISO-8859-1"});
  });
  server_.Handle("/missing", [](const HttpRequest&) { return MakeReply(404, "gone"); });
  server_.Handle("/broken", [](const HttpRequest&) { return MakeReply(500, "oops"); });
  struct Case {
    const char* path;
    int status;
    const char* body;
  } cases[] = {{"/ok", 200, "hello"},
               {"/missing", 404, "gone"},
               {"/broken", 500, "oops"},
               {"/nowhere", 404, "no such page"}};
  clsDownload d;
  for (const auto& c : cases) {
    d.LoadURL(server_.Url(c.path));
    EXPECT_EQ(d.getStatusCode(), c.status) << c.path;
    EXPECT_EQ(d.getData(), c.body) << c.path;
    EXPECT_EQ(d.getHeader("content-length"), std::to_string(std::string(c.body).size()));
  }
  d.LoadURL(server_.Url("/ok"));
  EXPECT_EQ(d.getHeader("content-type"), "text/html; charset=ISO-8859-1");
  EXPECT_EQ(d.getHeader("CONTENT-TYPE"), "text/html; charset=ISO-8859-1");
  EXPECT_EQ(d.getHeader("Content"), "");
  const std::string all = d.getHeader("");
  EXPECT_EQ(all.rfind("HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=ISO-8859-1\r\n", 0), 0u)
      << all;
  EXPECT_EQ(d.ResponseHeaders().size(), 4u);  // status, type, length, connection

  // Without a Content-Length header the exact name falls back to the body's length.
  server_.Handle("/nolength", [](const HttpRequest&) {
    return MakeReply(200, "twelve chars", {"Set-Cookie: a=1; Path=/", "Set-Cookie: b=2"}, false);
  });
  d.LoadURL(server_.Url("/nolength"));
  EXPECT_EQ(d.getData(), "twelve chars");
  EXPECT_EQ(d.getHeader("Content-Length"), "12");
  EXPECT_EQ(d.getHeader("content-length"), "");
  EXPECT_EQ(d.getHeader("set-cookie"), "a=1; Path=/;b=2");

  // A header block far beyond the old 4096-byte buffer is still read.
  const std::string big(5000, 'x');
  server_.Handle("/bighead",
                 [big](const HttpRequest&) { return MakeReply(200, "ok", {"X-Big: " + big}); });
  d.LoadURL(server_.Url("/bighead"));
  EXPECT_EQ(d.getStatusCode(), 200);
  EXPECT_EQ(d.getHeader("X-Big"), big);
}

TEST_F(DownloadServer, SendsTheRequestAsDescribed) {
  clsDownload d;
  d.LoadURL(server_.Url("/echo?a=1&b=%20x"));
  std::string echo = d.getData();
  EXPECT_EQ(echo.rfind("GET /echo?a=1&b=%20x HTTP/1.0\r\n", 0), 0u) << echo;
  EXPECT_NE(echo.find("\r\nUser-Agent: MyBrowser/1.0.2\r\n"), std::string::npos) << echo;
  EXPECT_NE(echo.find("\r\nPragma: no-cache\r\n"), std::string::npos) << echo;
  EXPECT_NE(echo.find("\r\nCache-Control: no-cache\r\n"), std::string::npos) << echo;
  EXPECT_EQ(echo.find("If-Modified-Since"), std::string::npos) << echo;
  EXPECT_EQ(echo.find("Content-Type"), std::string::npos) << echo;

  // A second load without "?" sends no query; a condition date and extra headers are sent once.
  const VbDate since = MakeDate({2026, 1, 2, 3, 4, 5});
  d.UserAgent = "Flyer/2";
  d.addHeader("X-One", "1");
  d.addHeader("X-Two", "two words");
  d.LoadURL(server_.Url("/echo"), false, since);
  echo = d.getData();
  EXPECT_EQ(echo.rfind("GET /echo HTTP/1.0\r\n", 0), 0u) << echo;
  EXPECT_NE(echo.find("\r\nUser-Agent: Flyer/2\r\n"), std::string::npos) << echo;
  EXPECT_NE(echo.find("\r\nIf-Modified-Since: " + clsDownload::VBDateToRFC822Date(since) + "\r\n"),
            std::string::npos)
      << echo;
  EXPECT_NE(echo.find("\r\nX-One: 1\r\nX-Two: two words\r\n"), std::string::npos) << echo;
  EXPECT_EQ(echo.find("X-One", echo.find("X-One") + 1), std::string::npos) << echo;

  // Extra headers stay for later loads until Reset; characters a request line cannot hold are
  // escaped.
  d.LoadURL(server_.Url("/echo?q=a b"));
  echo = d.getData();
  EXPECT_EQ(echo.rfind("GET /echo?q=a%20b HTTP/1.0\r\n", 0), 0u) << echo;
  EXPECT_NE(echo.find("X-One: 1"), std::string::npos);
  d.Reset();
  EXPECT_EQ(d.getStatusCode(), 0);
  d.LoadURL(server_.Url("/echo"));
  EXPECT_EQ(d.getData().find("X-One"), std::string::npos);
}

TEST_F(DownloadServer, PostSendsTheQueryAsAForm) {
  clsDownload d;
  d.LoadURL(server_.Url("/echo?name=J%C3%B6rg&x=1"), true);
  const std::string echo = d.getData();
  EXPECT_EQ(echo.rfind("POST /echo HTTP/1.0\r\n", 0), 0u) << echo;
  const size_t first = echo.find("Content-Type: application/x-www-form-urlencoded\r\n");
  EXPECT_NE(first, std::string::npos) << echo;
  EXPECT_EQ(echo.find("Content-Type", first + 1), std::string::npos) << echo;
  EXPECT_NE(echo.find("\r\nContent-Length: 18\r\n"), std::string::npos) << echo;
  EXPECT_EQ(echo.substr(echo.find("--body--\r\n") + 10), "name=J%C3%B6rg&x=1");
}

TEST_F(DownloadServer, CredentialsAndPortFromTheAddress) {
  clsDownload d;
  const std::string port = std::to_string(server_.port());
  d.LoadURL("http://user:pw@127.0.0.1:" + port + "/echo");
  EXPECT_EQ(d.getStatusCode(), 200);
  // Base64 of "user:pw".
  EXPECT_NE(d.getData().find("\r\nAuthorization: Basic dXNlcjpwdw==\r\n"), std::string::npos)
      << d.getData();
  // Without "://" the address is host and path.
  d.LoadURL("127.0.0.1:" + port + "/echo");
  EXPECT_EQ(d.getStatusCode(), 200);
  EXPECT_EQ(d.getData().find("Authorization"), std::string::npos);
  // A user name without a password is not taken apart, and such a host name is refused.
  d.LoadURL("http://user@127.0.0.1:" + port + "/echo");
  EXPECT_EQ(d.getStatusCode(), 504);
  EXPECT_EQ(d.getData(), "");
  EXPECT_EQ(server_.Hits("/echo"), 2);
}

TEST_F(DownloadServer, RedirectsFollowedOrNot) {
  server_.Handle("/r1", [this](const HttpRequest&) {
    return MakeReply(302, "moved", {"Location: " + server_.Url("/r2")});
  });
  server_.Handle("/r2", [](const HttpRequest&) {
    return MakeReply(301, "moved", {"Location: /final", "X-Hop: 2"});
  });
  server_.Handle("/final",
                 [](const HttpRequest&) { return MakeReply(200, "done", {"X-Final: yes"}); });
  clsDownload d;
  d.LoadURL(server_.Url("/r1"));
  EXPECT_EQ(d.getStatusCode(), 200);
  EXPECT_EQ(d.getData(), "done");
  EXPECT_EQ(d.getHeader("X-Final"), "yes");
  EXPECT_EQ(d.getHeader("X-Hop"), "");  // only the last response's lines
  EXPECT_EQ(d.ResponseHeaders().front(), "HTTP/1.1 200 OK");

  d.autoFollowRedirects = false;
  d.LoadURL(server_.Url("/r1"));
  EXPECT_EQ(d.getStatusCode(), 302);
  EXPECT_EQ(d.getData(), "moved");
  EXPECT_EQ(d.getHeader("Location"), server_.Url("/r2"));
  EXPECT_EQ(server_.Hits("/final"), 1);

  // A redirect loop ends after 10 redirects with the last answer.
  server_.Handle("/loop",
                 [](const HttpRequest&) { return MakeReply(302, "again", {"Location: /loop"}); });
  d.autoFollowRedirects = true;
  d.LoadURL(server_.Url("/loop"));
  EXPECT_EQ(server_.Hits("/loop"), 11);
  EXPECT_EQ(d.getStatusCode(), 302);

  // A redirect to where nothing listens leaves nothing of the load.
  const std::string dead = "http://127.0.0.1:" + std::to_string(test_http::UnusedPort()) + "/x";
  server_.Handle("/todead", [dead](const HttpRequest&) {
    return MakeReply(302, "moved", {"Location: " + dead});
  });
  d.LoadURL(server_.Url("/todead"));
  EXPECT_EQ(d.getStatusCode(), 504);
  EXPECT_EQ(d.getHeader(""), "");
  EXPECT_EQ(d.getData(), "");
}

// The echoed request carried one Cookie line with both cookies (in libcurl's order).
bool SendsBothCookies(const std::string& echo) {
  const size_t at = echo.find("\r\nCookie: ");
  if (at == std::string::npos || echo.find("\r\nCookie: ", at + 1) != std::string::npos) {
    return false;
  }
  const std::string line = echo.substr(at + 2, echo.find("\r\n", at + 2) - at - 2);
  return line == "Cookie: a=1; b=2" || line == "Cookie: b=2; a=1";
}

TEST_F(DownloadServer, CookiesKeptUnlessIgnored) {
  server_.Handle("/setcookie", [](const HttpRequest&) {
    return MakeReply(302, "",
                     {"Set-Cookie: a=1; Path=/", "Set-Cookie: b=2; Path=/", "Location: /echo"});
  });
  {
    clsDownload d;
    d.LoadURL(server_.Url("/setcookie"));
    EXPECT_EQ(d.getStatusCode(), 200);
    EXPECT_TRUE(SendsBothCookies(d.getData())) << d.getData();
    // The object remembers them for its next load.
    d.LoadURL(server_.Url("/echo"));
    EXPECT_TRUE(SendsBothCookies(d.getData())) << d.getData();
  }
  {
    clsDownload d;  // a new object starts without cookies
    d.LoadURL(server_.Url("/echo"));
    EXPECT_EQ(d.getData().find("Cookie"), std::string::npos) << d.getData();
    d.ignoreCookies = true;
    d.LoadURL(server_.Url("/setcookie"));
    EXPECT_EQ(d.getStatusCode(), 200);
    EXPECT_EQ(d.getData().find("Cookie"), std::string::npos) << d.getData();
  }
}

std::string RefreshPage(const std::string& url) {
  return "<html><head><title>x</title><META HTTP-EQUIV=\"Refresh\" CONTENT=\"0; URL=" + url +
         "\"></head><body>page</body></html>";
}

TEST_F(DownloadServer, PageRefreshes) {
  // A page that refreshes itself is not loaded again.
  server_.Handle("/self", [this](const HttpRequest&) {
    return MakeReply(200, RefreshPage(server_.Url("/self")));
  });
  clsDownload d;
  d.LoadURL(server_.Url("/self"));
  EXPECT_EQ(server_.Hits("/self"), 1);
  EXPECT_EQ(d.getData(), RefreshPage(server_.Url("/self")));

  // A refresh to another page is followed once, "&amp;" read as "&", and replaces the answer.
  server_.Handle("/first", [this](const HttpRequest&) {
    return MakeReply(200,
                     "<meta name=\"x\"><meta http-equiv='refresh' content='1;url=" +
                         server_.Url("/echo?x=1&amp;y=2") + "'>",
                     {"X-First: 1"});
  });
  d.LoadURL(server_.Url("/first"));
  EXPECT_EQ(server_.Hits("/first"), 1);
  EXPECT_EQ(server_.Hits("/echo"), 1);
  EXPECT_EQ(d.getData().rfind("GET /echo?x=1&y=2 HTTP/1.0\r\n", 0), 0u) << d.getData();
  EXPECT_EQ(d.getHeader("X-First"), "");

  // Not followed when redirects are not.
  d.autoFollowRedirects = false;
  d.LoadURL(server_.Url("/first"));
  EXPECT_EQ(server_.Hits("/echo"), 1);
  EXPECT_EQ(d.getHeader("X-First"), "1");

  // A refresh chain A -> B -> A ends after 10 refreshes: 11 pages in all.
  server_.Handle("/a", [this](const HttpRequest&) {
    return MakeReply(200, "A" + RefreshPage(server_.Url("/b")));
  });
  server_.Handle("/b", [this](const HttpRequest&) {
    return MakeReply(200, "B" + RefreshPage(server_.Url("/a")));
  });
  d.autoFollowRedirects = true;
  d.LoadURL(server_.Url("/a"));
  EXPECT_EQ(server_.Hits("/a") + server_.Hits("/b"), 11);
  EXPECT_EQ(d.getData().substr(0, 1), "A");
  EXPECT_EQ(d.getStatusCode(), 200);
}

TEST_F(DownloadServer, SlowStalledAndDroppedAnswers) {
  // Headers and a first piece, then silence far longer than the receive limit.
  server_.Handle("/slow", [](const HttpRequest&) {
    return HttpReply{
        {{"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nfirst part", 0}, {"never sent", 5000}}};
  });
  server_.Handle("/stall", [](const HttpRequest&) {
    return HttpReply{{{"HTTP/1.1 200 OK\r\n\r\nlate", 5000}}};
  });
  server_.Handle("/dropmid", [](const HttpRequest&) {
    return HttpReply{{{"HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\npartial", 0}}};
  });
  server_.Handle("/dropearly", [](const HttpRequest&) { return HttpReply{}; });

  clsDownload d;
  d.ReceiveTimeout = 300;
  d.LoadURL(server_.Url("/slow"));
  EXPECT_EQ(d.getStatusCode(), 200);
  EXPECT_EQ(d.getData(), "first part");

  d.LoadURL(server_.Url("/stall"));
  EXPECT_EQ(d.getStatusCode(), 504);
  EXPECT_EQ(d.getData(), "");
  EXPECT_EQ(d.getHeader(""), "");

  // The default limit applies when the property is 0 (shortened here through the limits).
  d.ReceiveTimeout = 0;
  DownloadLimits quick;
  quick.default_receive = std::chrono::milliseconds(300);
  d.limits = quick;
  d.LoadURL(server_.Url("/slow"));
  EXPECT_EQ(d.getData(), "first part");

  d.LoadURL(server_.Url("/dropmid"));
  EXPECT_EQ(d.getStatusCode(), 200);
  EXPECT_EQ(d.getData(), "partial");
  EXPECT_EQ(d.getHeader("Content-Length"), "1000");

  d.LoadURL(server_.Url("/dropearly"));
  EXPECT_EQ(d.getStatusCode(), 504);
  EXPECT_EQ(d.getData(), "");
  EXPECT_EQ(d.getHeader(""), "");
  EXPECT_EQ(d.getHeader("Content-Length"), "0");

  // A server that never completes the connection: the connect limit ends the load, the
  // property's and the default one alike.
  {
    test_http::FullListener full;
    const std::string url = "http://127.0.0.1:" + std::to_string(full.port()) + "/";
    d.ConnectTimeout = 300;
    d.LoadURL(url);
    EXPECT_EQ(d.getStatusCode(), 504);
    EXPECT_EQ(d.getData(), "");
    d.ConnectTimeout = 0;
    DownloadLimits quick_connect;
    quick_connect.default_connect = std::chrono::milliseconds(300);
    d.limits = quick_connect;
    d.LoadURL(url);
    EXPECT_EQ(d.getStatusCode(), 504);
  }

  // Nothing listening, and a host name that is no host.
  d.LoadURL("http://127.0.0.1:" + std::to_string(test_http::UnusedPort()) + "/");
  EXPECT_EQ(d.getStatusCode(), 504);
  EXPECT_EQ(d.getData(), "");
  d.LoadURL("http:///nohost");
  EXPECT_EQ(d.getStatusCode(), 504);
  EXPECT_TRUE(d.saveToFile(dir_ + "empty.bin"));
  EXPECT_EQ(Read(dir_ + "empty.bin"), "");
}

// A server that keeps each wait for the next piece under the receive limit, or answers through
// slow redirects or refreshes, still gets no more than both limits together for the whole load.
TEST_F(DownloadServer, WholeLoadEndsAfterBothLimits) {
  constexpr int kPieces = 200;  // one byte every 50 ms: ten seconds in all
  server_.Handle("/trickle", [](const HttpRequest&) {
    HttpReply reply{
        {{"HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(kPieces) + "\r\n\r\n", 0}}};
    for (int i = 0; i < kPieces; ++i) reply.pieces.push_back({"x", 50});
    return reply;
  });
  // Each hop answers after 150 ms: ten hops take far longer than the load may.
  for (int i = 0; i < 10; ++i) {
    server_.Handle("/hop" + std::to_string(i), [i](const HttpRequest&) {
      HttpReply reply = MakeReply(302, "", {"Location: /hop" + std::to_string(i + 1)});
      reply.pieces.front().pause_ms = 150;
      return reply;
    });
  }
  server_.Handle("/hop10", [](const HttpRequest&) { return MakeReply(200, "arrived"); });
  server_.Handle("/page", [this](const HttpRequest& r) {
    const int n = std::atoi(r.query.c_str());
    HttpReply reply = MakeReply(200, RefreshPage(server_.Url("/page?" + std::to_string(n + 1))));
    reply.pieces.front().pause_ms = 150;
    return reply;
  });
  auto hops = [this] {
    int hits = 0;
    for (int i = 0; i <= 10; ++i) hits += server_.Hits("/hop" + std::to_string(i));
    return hits;
  };

  // The defaults: 200 + 300 ms.
  DownloadLimits quick;
  quick.default_connect = std::chrono::milliseconds(200);
  quick.default_receive = std::chrono::milliseconds(300);
  clsDownload d;
  d.limits = quick;
  d.LoadURL(server_.Url("/trickle"));
  EXPECT_EQ(d.getStatusCode(), 200);
  EXPECT_FALSE(d.getData().empty());
  EXPECT_LT(d.getData().size(), size_t{kPieces});

  d.LoadURL(server_.Url("/hop0"));
  EXPECT_LT(hops(), 11);
  EXPECT_EQ(d.getStatusCode(), 504);
  EXPECT_EQ(d.getData(), "");

  d.LoadURL(server_.Url("/page?0"));
  EXPECT_LT(server_.Hits("/page"), 11);

  // Limits set on the object count instead of the defaults, which here would allow it all.
  d.limits = DownloadLimits{};
  d.ConnectTimeout = 200;
  d.ReceiveTimeout = 300;
  d.LoadURL(server_.Url("/trickle"));
  EXPECT_EQ(d.getStatusCode(), 200);
  EXPECT_LT(d.getData().size(), size_t{kPieces});
  const int before = hops();
  d.LoadURL(server_.Url("/hop0"));
  EXPECT_LT(hops() - before, 11);
  EXPECT_EQ(d.getStatusCode(), 504);

  // Within both limits a load runs to its end, however many pieces it takes.
  d.ConnectTimeout = 0;
  d.ReceiveTimeout = 0;
  server_.Handle("/steady", [](const HttpRequest&) {
    HttpReply reply{{{"HTTP/1.1 200 OK\r\nContent-Length: 20\r\n\r\n", 0}}};
    for (int i = 0; i < 20; ++i) reply.pieces.push_back({"y", 5});
    return reply;
  });
  d.LoadURL(server_.Url("/steady"));
  EXPECT_EQ(d.getData(), std::string(20, 'y'));
}

TEST_F(DownloadServer, LimitsStopOversizedResponses) {
  DownloadLimits small;
  small.max_body = 1000;
  small.max_header_block = 200;

  std::string body;
  for (int i = 0; i < 5000; ++i) body.push_back(static_cast<char>('a' + i % 26));
  server_.Handle("/big", [body](const HttpRequest&) { return MakeReply(200, body); });
  server_.Handle("/bighead", [](const HttpRequest&) {
    return MakeReply(200, "ok", {"X-Big: " + std::string(300, 'x')});
  });
  clsDownload d;
  d.limits = small;
  d.LoadURL(server_.Url("/big"));
  EXPECT_EQ(d.getStatusCode(), 200);
  EXPECT_EQ(d.getData(), body.substr(0, 1000));

  d.LoadURL(server_.Url("/bighead"));
  EXPECT_EQ(d.getStatusCode(), 504);
  EXPECT_EQ(d.getHeader(""), "");
}

TEST_F(DownloadServer, Utf8BodiesDecodedBinaryBodiesUnchanged) {
  server_.Handle("/utf8", [](const HttpRequest&) {
    return MakeReply(200, "caf\xC3\xA9 \xE2\x82\xAC \xE9\xAB\x98 \xF0\x9F\x98\x80!",
                     {"Content-Type: text/plain; Charset=utf-8"});
  });
  const std::string png = "\x89PNG\r\n\x1a\n\x00\x00\x00\x0DIHDR\xC3\xA9\xFF\x00"s;
  server_.Handle("/png", [png](const HttpRequest&) {
    return MakeReply(200, png, {"Content-Type: image/png"});
  });
  server_.Handle("/latin", [](const HttpRequest&) {
    return MakeReply(200, "caf\xE9", {"Content-Type: text/plain; charset=UTF-8"});
  });
  clsDownload d;
  d.LoadURL(server_.Url("/utf8"));
  EXPECT_EQ(d.getData(), "caf\xE9 \x80 ? !");
  EXPECT_EQ(d.getHeader("Content-Length"), "19");  // the header's number, not the text's
  ASSERT_TRUE(d.saveToFile(dir_ + "sub/page.txt"));
  EXPECT_EQ(Read(dir_ + "sub/page.txt"),
            "\xEF\xBB\xBF"
            "caf\xC3\xA9 \xE2\x82\xAC ? !");

  d.LoadURL(server_.Url("/png"));
  EXPECT_EQ(d.getData(), png);
  ASSERT_TRUE(d.saveToFile(dir_ + "qr.png"));
  EXPECT_EQ(Read(dir_ + "qr.png"), png);

  // A body that is not UTF-8 stays as it came, but is stored as UTF-8 when the header says so.
  d.LoadURL(server_.Url("/latin"));
  EXPECT_EQ(d.getData(), "caf\xE9");
  ASSERT_TRUE(d.saveToFile(dir_ + "latin.txt"));
  EXPECT_EQ(Read(dir_ + "latin.txt"),
            "\xEF\xBB\xBF"
            "caf\xC3\xA9");
}

// The HTTPS server of testdata/tls_server.py with its self-signed certificate for 127.0.0.1,
// started as a child process; it ends when the pipe to its standard input closes.
class TlsServer {
 public:
  TlsServer() {
    // The source folder from the test's environment: __FILE__ may be relative to the build.
    const char* source = std::getenv("FLYERMILL_SOURCE_DIR");
    const std::string data =
        source != nullptr ? std::string(source) + "/src/support/testdata"
                          : (std::filesystem::path(__FILE__).parent_path() / "testdata").string();
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    const std::string script = data + "/tls_server.py";
    cert_ = data + "/tls_test_cert.pem";
    const std::string key = data + "/tls_test_key.pem";
    char* argv[] = {const_cast<char*>("python3"), const_cast<char*>(script.c_str()),
                    const_cast<char*>(cert_.c_str()), const_cast<char*>(key.c_str()), nullptr};
    // Debian's interpreter, not whatever a user's PATH puts first.
    if (::posix_spawn(&pid_, "/usr/bin/python3", &actions, nullptr, argv, environ) != 0) {
      pid_ = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    stdin_ = in[1];
    // The first line is the port; wait for it at most ten seconds.
    std::string line;
    for (int waited = 0; pid_ > 0 && waited < 10000 && line.find('\n') == std::string::npos;) {
      pollfd p{out[0], POLLIN, 0};
      if (::poll(&p, 1, 100) <= 0) {
        waited += 100;
        continue;
      }
      char buf[64];
      ssize_t n = ::read(out[0], buf, sizeof buf);
      if (n <= 0) break;
      line.append(buf, static_cast<size_t>(n));
    }
    ::close(out[0]);
    port_ = std::atoi(line.c_str());
  }
  ~TlsServer() {
    if (stdin_ >= 0) ::close(stdin_);
    if (pid_ <= 0) return;
    for (int waited = 0; waited < 5000; waited += 20) {
      if (::waitpid(pid_, nullptr, WNOHANG) == pid_) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  int port() const { return port_; }
  const std::string& cert() const { return cert_; }

 private:
  pid_t pid_ = -1;
  int stdin_ = -1;
  int port_ = 0;
  std::string cert_;
};

TEST(DownloadTls, HttpsChecksTheCertificate) {
  TlsServer server;
  ASSERT_GT(server.port(), 0);
  const std::string url = "https://127.0.0.1:" + std::to_string(server.port()) + "/chart?x=1";
  clsDownload d;
  d.ReceiveTimeout = 5000;
  // A certificate no trusted authority signed: the connection is refused, nothing is loaded.
  d.LoadURL(url);
  EXPECT_EQ(d.getStatusCode(), 504);
  EXPECT_EQ(d.getData(), "");

  // With its certificate trusted, the same server answers over TLS.
  d.trustedCertificates = server.cert();
  d.LoadURL(url);
  d.trustedCertificates.clear();
  EXPECT_EQ(d.getStatusCode(), 200);
  EXPECT_EQ(d.getData(), "secure hello");
  EXPECT_EQ(d.getHeader("Content-Type"), "text/plain");

  // The same address over plain http does not reach an HTTPS server.
  d.LoadURL("http://127.0.0.1:" + std::to_string(server.port()) + "/chart");
  EXPECT_NE(d.getStatusCode(), 200);
}

}  // namespace
}  // namespace fm

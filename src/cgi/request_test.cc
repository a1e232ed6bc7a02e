/*
 * Tests the request reader from single escapes up to whole requests. The parsing functions are
 * called directly on a table of the test's own. Fixture tests fill `env_`, hand a `CgiIo` to
 * `CgiStartRequest` and then ask by name, which makes the reader take in the request. The body
 * comes from a file where the consumed bytes are counted and from a pipe where the way the bytes
 * arrive matters. The reader's state is process-wide, so each of these tests has to start a
 * request of its own before it asks for anything.
 */
#include "cgi/request.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <thread>

#include "base/files.h"
#include "config/error_log.h"
#include "testing/temp_folder.h"

namespace fm {
namespace {

// A request whose body comes from a file and whose environment is a table of the test's own.
class CgiRequestTest : public ::testing::Test {
 protected:
  // `ErrorLog` reads "flyermill.err.log" in this same folder, so the folder and the name given
  // here must stay in step with it.
  void SetUp() override {
    dir_ = folder_.path();
    SetLogPlace(dir_, "flyermill");
  }
  void TearDown() override {
    // The descriptor is negative when the test used a pipe or no input, or has closed the file
    // itself.
    if (in_fd_ >= 0) ::close(in_fd_);
    // The env functions of these tests capture `this`. Starting a default request drops them
    // before the fixture is destroyed, so that a later read cannot call into a dead object.
    CgiStartRequest(CgiIo{});
  }

  // Puts `body` on the input and makes the environment `env_` the request's.
  void Start(const std::string& body) {
    const std::string path = dir_ + "stdin";
    // A failed ASSERT in this helper leaves only the helper; the test that called it goes on.
    ASSERT_TRUE(AppendWhole(path, body));
    in_fd_ = ::open(path.c_str(), O_RDONLY);
    ASSERT_GE(in_fd_, 0);
    // The output descriptor is -1 because these tests write no response.
    CgiStartRequest(CgiIo{in_fd_, -1, [this](const char* name) {
                            auto it = env_.find(name);
                            return it == env_.end() ? std::string() : it->second;
                          }});
  }
  // Moving by 0 from the current place gives the offset without changing it. The reader shares
  // this descriptor, so the offset is the number of bytes it took. This works on the file of
  // `Start`, not on a pipe, which cannot seek.
  off_t InputConsumed() const { return ::lseek(in_fd_, 0, SEEK_CUR); }
  std::string ErrorLog() const {
    std::string text;
    // The result is not checked: a test that expects no log line compares the text with "".
    ReadWholeFile(dir_ + "flyermill.err.log", &text);
    return text;
  }

  // File names are appended to this directly, with no separator added in between.
  std::string dir_;
  TempFolder folder_{"cgi_request_test"};
  int in_fd_ = -1;
  // Looked up when the reader asks for a variable, not copied by `Start`, so it must stay as it is
  // until the request has been read.
  std::map<std::string, std::string> env_;
};

// The plus signs are replaced before the escapes are decoded, which is why "%2B" survives as "+".
// An escape that is cut short or not hexadecimal stays as written: in "%%41" the first "%" is
// followed by "%4", so it is kept, and the "%41" after it gives "A".
TEST(CgiUrlDecode, DecodesPlusAndEscapesOnce) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"", ""},
      {"a%20b+c", "a b c"},
      {"%41%42", "AB"},
      {"%4a", "J"},
      {"%4A", "J"},
      {"%2f", "/"},
      {"%25", "%"},
      {"%2541", "%41"},  // a decoded "%" is not decoded again
      {"%%41", "%A"},
      {"abc%2", "abc%2"},
      {"%zz", "%zz"},
      {"%", "%"},
      {"%4", "%4"},
      {"%2B", "+"},  // an escaped plus stays a plus
      {"%e2%82%ac", "\xe2\x82\xac"},
      {"a=b", "a=b"},
  };
  for (const auto& c : cases) EXPECT_EQ(CgiUrlDecode(c.in), c.out) << c.in;
}

// Covers both ends of the byte range and mixed letter case; 0xff has to come through even where
// `char` is signed.
TEST(CgiHexToChar, GivesTheByteOfTwoDigits) {
  EXPECT_EQ(CgiHexToChar("00"), '\0');
  EXPECT_EQ(CgiHexToChar("fF"), '\xff');
  EXPECT_EQ(CgiHexToChar("7e"), '~');
}

TEST(CgiParseUrlEncoded, SplitsItemsAtAmpersandAndFirstEquals) {
  std::vector<CgiParamEntry> table;
  // Splits into six pieces: "debug", "", "a=b=c", "=x", "n%61me=v+1" and "". The three without "="
  // are dropped, while "=x" stays as an entry with an empty name. Names are decoded like values,
  // so "n%61me" becomes "name".
  CgiParseUrlEncoded("debug&&a=b=c&=x&n%61me=v+1&", &table);
  ASSERT_EQ(table.size(), 3u);
  EXPECT_EQ(table[0].Name, "a");
  EXPECT_EQ(table[0].Value, "b=c");
  EXPECT_EQ(table[0].ValueLength, "3");
  EXPECT_EQ(table[1].Name, "");
  EXPECT_EQ(table[1].Value, "x");
  EXPECT_EQ(table[2].Name, "name");
  EXPECT_EQ(table[2].Value, "v 1");
  // The parser appends, so the entries of the first call have to go before the table can show that
  // an empty text adds none.
  table.clear();
  CgiParseUrlEncoded("", &table);
  EXPECT_TRUE(table.empty());
}

// The ";" is added only once something has been gathered, so the order of empty values matters:
// "a=&a=x" gives "x", but "a=x&a=" gives "x;". An item without "=" makes no entry, so "debug"
// reads as empty.
TEST_F(CgiRequestTest, ParamJoinsRepeatedNamesWithoutRegardToCase) {
  const struct {
    const char* query;
    const char* name;
    const char* value;
  } cases[] = {
      {"id=1&ID=2", "id", "1;2"}, {"a=&a=x", "a", "x"},
      {"a=x&a=", "a", "x;"},      {"a=x", "b", ""},
      {"debug", "debug", ""},     {"brochure=a%20b+c", "BROCHURE", "a b c"},
      {"a=&a=&a=y", "a", "y"},    {"x=1&a=2&x=3", "x", "1;3"},
  };
  for (const auto& c : cases) {
    env_ = {{"QUERY_STRING", c.query}, {"REQUEST_METHOD", "GET"}};
    // `env_[n]` adds an empty entry for a name that is not set, which the reader cannot tell from
    // an unset variable. No input is needed because the method is GET.
    CgiStartRequest(CgiIo{-1, -1, [this](const char* n) { return env_[n]; }});
    EXPECT_EQ(CgiParam(c.name), c.value) << c.query;
  }
}

// The words match anywhere inside a name: "PHPSESSID" is hidden for its "sid" and "X-Api-Key" for
// its "key", since it holds neither "apikey" nor "api_key". The names shown openly come close
// without holding a word, such as "xlid".
TEST_F(CgiRequestTest, TheLogsCopyOfTheRequestHidesEveryValueWhoseNameHoldsASecretsWord) {
  const struct {
    const char* name;
    bool hidden;
  } cases[] = {
      {"password", true},
      {"db_pwd", true},
      {"client_secret", true},
      {"csrf_token", true},
      {"session", true},
      {"apikey", true},
      {"api_key", true},
      {"X-Api-Key", true},
      {"auth", true},
      {"Authorization", true},
      {"credential", true},
      {"aws_credentials", true},
      {"key", true},
      {"KEY", true},
      {"jwt", true},
      {"Cookie", true},
      {"sid", true},
      {"PHPSESSID", true},
      {"brochure", false},
      {"id", false},
      {"xlid", false},
      {"template", false},
      {"hide_net_info", false},
      {"agentinfo", false},
  };
  for (const auto& c : cases) {
    env_ = {{"QUERY_STRING", std::string(c.name) + "=v4lue"}, {"REQUEST_METHOD", "GET"}};
    CgiStartRequest(CgiIo{-1, -1, [this](const char* n) { return env_[n]; }});
    EXPECT_EQ(CgiRequestForLog(),
              std::string("GET ") + c.name + "=" + (c.hidden ? "(hidden)" : "v4lue"))
        << c.name;
  }
}

// Length and type describe the five waiting bytes correctly, so the method alone keeps them from
// being read.
TEST_F(CgiRequestTest, GetNeverReadsTheInput) {
  env_ = {{"REQUEST_METHOD", "GET"},
          {"CONTENT_LENGTH", "5"},
          {"CONTENT_TYPE", "application/x-www-form-urlencoded"},
          {"QUERY_STRING", "a=1"}};
  Start("b=2&c");
  EXPECT_EQ(CgiParam("a"), "1");
  EXPECT_EQ(CgiParam("b"), "");
  EXPECT_EQ(InputConsumed(), 0);
}

// The lower-case method and the mixed-case type with a charset after it must both be recognised.
// Query items enter the table first, so it holds x, id, x, t; index 2 is the body's "x", and the
// joined value is "q;b".
TEST_F(CgiRequestTest, PostBodyFollowsTheQueryString) {
  env_ = {{"REQUEST_METHOD", "post"},
          {"CONTENT_LENGTH", "11"},
          {"CONTENT_TYPE", "Application/X-WWW-Form-URLEncoded; charset=UTF-8"},
          {"QUERY_STRING", "x=q&id=A1"},
          {"HTTP_USER_AGENT", "curl/8"}};
  Start("x=b&t=%31.0");
  EXPECT_EQ(CgiParam("x"), "q;b");
  EXPECT_EQ(CgiParam("t"), "1.0");
  EXPECT_EQ(CgiParam("id"), "A1");
  EXPECT_EQ(CgiVariable("HTTP_USER_AGENT"), "curl/8");
  ASSERT_EQ(CgiParamTable().size(), 4u);
  EXPECT_EQ(CgiParamTable()[2].Name, "x");
}

TEST_F(CgiRequestTest, BodyReadStopsAtContentLengthAndAtEndOfInput) {
  // Longer input than announced: exactly CONTENT_LENGTH bytes are taken.
  env_ = {{"REQUEST_METHOD", "POST"},
          {"CONTENT_LENGTH", "7"},
          {"CONTENT_TYPE", "application/x-www-form-urlencoded"}};
  // "a=12345" is exactly 7 bytes. The offset checked below also shows that the reader does not
  // read ahead of CONTENT_LENGTH.
  Start("a=12345&b=2");
  EXPECT_EQ(CgiParam("a"), "12345");
  EXPECT_EQ(CgiParam("b"), "");
  EXPECT_EQ(InputConsumed(), 7);
}

TEST_F(CgiRequestTest, ShortBodyGivesWhatArrived) {
  env_ = {{"REQUEST_METHOD", "POST"},
          {"CONTENT_LENGTH", "1000"},
          {"CONTENT_TYPE", "application/x-www-form-urlencoded"}};
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  // Seven bytes fit in the pipe's buffer, so this returns without a reader. Closing the write end
  // afterwards gives the reader an end of input at once instead of a wait for the idle limit.
  ASSERT_EQ(::write(fds[1], "a=1&b=2", 7), 7);
  ::close(fds[1]);
  CgiStartRequest(CgiIo{fds[0], -1, [this](const char* n) { return env_[n]; }});
  EXPECT_EQ(CgiParam("b"), "2");
  ::close(fds[0]);
}

TEST_F(CgiRequestTest, BodyThatStopsArrivingIsTakenAsItStandsAfterTheIdleLimit) {
  // The web server streams part of the body and keeps the input open without another byte.
  env_ = {{"REQUEST_METHOD", "POST"},
          {"CONTENT_LENGTH", "100"},
          {"CONTENT_TYPE", "application/x-www-form-urlencoded"}};
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ASSERT_EQ(::write(fds[1], "a=1&b=2&", 8), 8);
  // The write end stays open, so only the limit of 300 milliseconds can end the read. The 8 bytes
  // that came are still parsed.
  CgiStartRequest(CgiIo{fds[0], -1, [this](const char* n) { return env_[n]; }, 300});
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(CgiParam("b"), "2");
  const double waited =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  ::close(fds[1]);
  ::close(fds[0]);
  // The lower bound leaves some slack below the 300 milliseconds; the upper one shows that the
  // default of 30 seconds was not used.
  EXPECT_GE(waited, 0.25);
  EXPECT_LT(waited, 5.0);
  const std::string log = ErrorLog();
  EXPECT_NE(log.find("\t0:\tRequest body stopped arriving: 8 of 100 bytes, then nothing for "),
            std::string::npos)
      << log;
  EXPECT_EQ(log.find("\r\n"), log.size() - 2);  // one line
}

TEST_F(CgiRequestTest, SlowBodyThatKeepsComingIsReadWhole) {
  // Pauses shorter than the idle limit do not cut the body.
  env_ = {{"REQUEST_METHOD", "POST"},
          {"CONTENT_LENGTH", "7"},
          {"CONTENT_TYPE", "application/x-www-form-urlencoded"}};
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  // The three pieces join to "a=1&b=2", the 7 bytes announced, so the read ends by its count while
  // the write end is still open.
  std::thread writer([w = fds[1]] {
    for (const char* piece : {"a=1", "&b=", "2"}) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      if (::write(w, piece, std::strlen(piece)) < 0) return;
    }
  });
  CgiStartRequest(CgiIo{fds[0], -1, [this](const char* n) { return env_[n]; }, 2000});
  EXPECT_EQ(CgiParam("b"), "2");
  // The thread must be done with the descriptor before it is closed below.
  writer.join();
  ::close(fds[1]);
  ::close(fds[0]);
  EXPECT_EQ(ErrorLog(), "");
}

// A missing length, one that is no number, zero and a negative one all leave the input untouched,
// while the query string is still parsed.
TEST_F(CgiRequestTest, UnusableLengthsReadNothing) {
  for (const char* length : {"", "abc", "0", "-5"}) {
    env_ = {{"REQUEST_METHOD", "POST"},
            {"CONTENT_LENGTH", length},
            {"CONTENT_TYPE", "application/x-www-form-urlencoded"},
            {"QUERY_STRING", "q=1"}};
    Start("a=1");
    EXPECT_EQ(CgiParam("a"), "") << length;
    EXPECT_EQ(CgiParam("q"), "1") << length;
    EXPECT_EQ(InputConsumed(), 0) << length;
    ::close(in_fd_);
    // Keeps TearDown from closing the descriptor a second time. The file is removed as well,
    // because `Start` appends and the next round needs a fresh body.
    in_fd_ = -1;
    ::unlink((dir_ + "stdin").c_str());
  }
  EXPECT_EQ(ErrorLog(), "");
}

// 10485761 is one more than `kCgiMaxBodyLength` (10 * 1024 * 1024 = 10485760). The announced
// length decides, not the three bytes really there, and the query parameters survive.
TEST_F(CgiRequestTest, OversizedBodyIsNotReadButLogged) {
  env_ = {{"REQUEST_METHOD", "POST"},
          {"CONTENT_LENGTH", "10485761"},
          {"CONTENT_TYPE", "application/x-www-form-urlencoded"},
          {"QUERY_STRING", "id=A1"}};
  Start("a=1");
  EXPECT_EQ(CgiParam("a"), "");
  EXPECT_EQ(CgiParam("id"), "A1");
  EXPECT_EQ(InputConsumed(), 0);
  std::string log = ErrorLog();
  EXPECT_NE(log.find("\t0:\tRequest body too large: CONTENT_LENGTH 10485761\r\n"),
            std::string::npos)
      << log;
  EXPECT_EQ(log.find("\r\n"), log.size() - 2);  // one line
}

// The body would parse as a URL-encoded item, so an empty "a" shows that the type decides. The
// three bytes are consumed all the same.
TEST_F(CgiRequestTest, OtherBodyTypesAreReadAndIgnored) {
  env_ = {{"REQUEST_METHOD", "POST"}, {"CONTENT_LENGTH", "3"}, {"CONTENT_TYPE", "text/plain"}};
  Start("a=1");
  EXPECT_EQ(CgiParam("a"), "");
  EXPECT_EQ(InputConsumed(), 3);
}

TEST_F(CgiRequestTest, EndReleasesTheTable) {
  // There is no REQUEST_METHOD here; the query string is parsed without one.
  env_ = {{"QUERY_STRING", "a=1"}};
  CgiStartRequest(CgiIo{-1, -1, [this](const char* n) { return env_[n]; }});
  EXPECT_EQ(CgiParam("a"), "1");
  CgiEnd();
  EXPECT_TRUE(CgiParamTable().empty());
  EXPECT_EQ(CgiParam("a"), "");  // the request is not read a second time
}

// Builds a body from parts that bring their own headers, empty line and value. `b` is the whole
// delimiter as it stands in the body, leading dashes included. The CR LF after each part belongs
// to the delimiter, not to the value.
std::string Multipart(const std::string& b, std::initializer_list<std::string> parts) {
  std::string body;
  for (const std::string& p : parts) body += b + "\r\n" + p + "\r\n";
  return body + b + "--\r\n";
}

TEST(CgiParseMultipart, FieldsAndFiles) {
  const std::string b = "------WebKitFormBoundaryX7";
  // The length is given because the zero byte would end a C string early. The 18 bytes also hold a
  // `name=` and a CR LF, which must be kept as content and not read as a header or the end of the
  // part.
  const std::string file("\xff\xd8\0 name=\"evil\"\r\n\x80", 18);
  std::string body = Multipart(
      b, {"Content-Disposition: form-data; name=\"brochure\"\r\n\r\nbrochure1.htm",
          "Content-Disposition: form-data; name=\"photo\"; filename=\"C:\\docs\\photo.JPG\"\r\n"
          "Content-Type: image/jpeg\r\n\r\n" +
              file,
          "Content-Disposition: form-data; name=\"empty\"\r\n\r\n",
          "Content-Disposition: form-data; name=\"\"\r\n\r\nnameless",
          "Content-Disposition: form-data; name=\"template\"\r\n\r\n2"});
  std::vector<CgiParamEntry> t;
  CgiParseMultipart(body, &t);
  // Five parts give four entries: the part with an empty name is dropped, unlike in URL-encoded
  // text, while the one with an empty value is kept.
  ASSERT_EQ(t.size(), 4u);
  EXPECT_EQ(t[0].Name, "brochure");
  EXPECT_EQ(t[0].Value, "brochure1.htm");
  EXPECT_EQ(t[0].FileName, "");
  EXPECT_EQ(t[1].Name, "photo");
  EXPECT_EQ(t[1].FileName, "photo.JPG");
  EXPECT_EQ(t[1].FileExtension, "JPG");
  EXPECT_EQ(t[1].ContentType, "image/jpeg");
  EXPECT_EQ(t[1].Value, file);
  EXPECT_EQ(t[1].ValueLength, "18");
  EXPECT_EQ(t[2].Name, "empty");
  EXPECT_EQ(t[2].Value, "");
  EXPECT_EQ(t[2].ValueLength, "0");
  EXPECT_EQ(t[3].Name, "template");
  EXPECT_EQ(t[3].Value, "2");
}

TEST(CgiParseMultipart, BoundaryLongerThanItsPart) {
  // The delimiter has 80 characters and each part only 45, so a search must not assume that a part
  // is at least as long as its delimiter.
  const std::string b(80, '-');
  std::vector<CgiParamEntry> t;
  CgiParseMultipart(Multipart(b, {"Content-Disposition: form-data; name=\"a\"\r\n\r\n1",
                                  "Content-Disposition: form-data; name=\"b\"\r\n\r\n2"}),
                    &t);
  ASSERT_EQ(t.size(), 2u);
  EXPECT_EQ(t[0].Value, "1");
  EXPECT_EQ(t[1].Value, "2");
}

TEST(CgiParseMultipart, MalformedBodiesGiveNoEntries) {
  const char* bodies[] = {
      "",
      "no line end at all",
      // An empty boundary: the body begins with CR LF.
      "\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\n1\r\n--\r\n",
      // No closing boundary.
      "--b\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\n1\r\n--b\r\n",
      // Parts cut short everywhere.
      "--b\r\nname=\"x--b--",
      "--b\r\nname=\"x\"; filename=\"f--b--",
  };
  for (const char* body : bodies) {
    std::vector<CgiParamEntry> t;
    CgiParseMultipart(body, &t);
    for (const CgiParamEntry& e : t) EXPECT_LE(e.Value.size(), std::string(body).size());
    // Only the bodies with a complete part named "a" must give nothing. The parts cut short may
    // give an entry, as long as its value is no longer than the body.
    if (std::string(body).find("name=\"a\"") != std::string::npos) {
      EXPECT_TRUE(t.empty()) << body;
    }
  }
}

// Each part is read within itself. A body of many empty parts before one named part once had every
// empty part find the later name and copy its value: thousands of copies of one large value.
TEST(CgiParseMultipart, EmptyPartsDoNotBorrowALaterPart) {
  // Large enough to make copying costly: 2000 copies of 64 KiB would be 125 MiB.
  const std::string value(64 * 1024, 'v');
  std::string body = "--b\r\n";
  for (int i = 0; i < 2000; ++i) body += "--b\r\n";
  // Runs once as a plain field and once as a file part, as both must stay within their own part.
  for (const char* disposition :
       {"name=\"x\"", "name=\"x\"; filename=\"f.jpg\"\r\nContent-Type: image/jpeg"}) {
    std::vector<CgiParamEntry> t;
    // The named part starts with an extra empty line before its header and must still be found.
    CgiParseMultipart(body + "\r\nContent-Disposition: form-data; " + disposition + "\r\n\r\n" +
                          value + "\r\n--b--\r\n",
                      &t);
    ASSERT_EQ(t.size(), 1u) << disposition;
    EXPECT_EQ(t[0].Name, "x");
    EXPECT_EQ(t[0].Value, value);
  }
}

TEST_F(CgiRequestTest, MultipartPostKeepsQueryParameters) {
  // The delimiter in the body is "--" followed by the boundary that CONTENT_TYPE names.
  const std::string body =
      Multipart("--xyz", {"Content-Disposition: form-data; name=\"id\"\r\n\r\nA123"});
  env_ = {{"REQUEST_METHOD", "POST"},
          {"CONTENT_LENGTH", std::to_string(body.size())},
          {"CONTENT_TYPE", "multipart/form-data; boundary=xyz"},
          {"QUERY_STRING", "id=Q"}};
  Start(body);
  EXPECT_EQ(CgiParam("id"), "Q;A123");
}

// With no boundary the body cannot be split, so it adds nothing; the one entry left is the
// query's.
TEST_F(CgiRequestTest, EmptyBoundaryKeepsQueryParameters) {
  const std::string body = "\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\n1\r\n--\r\n";
  env_ = {{"REQUEST_METHOD", "POST"},
          {"CONTENT_LENGTH", std::to_string(body.size())},
          {"CONTENT_TYPE", "multipart/form-data; boundary="},
          {"QUERY_STRING", "q=1"}};
  Start(body);
  EXPECT_EQ(CgiParam("a"), "");
  EXPECT_EQ(CgiParam("q"), "1");
  EXPECT_EQ(CgiParamTable().size(), 1u);
}

}  // namespace
}  // namespace fm

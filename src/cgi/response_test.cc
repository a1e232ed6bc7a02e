/*
 * Tests the response writer by giving it a file as its output descriptor and comparing that file's
 * bytes, headers included, with the whole expected answer. A request is started first because
 * writing reads the request when that has not happened yet; its empty environment leaves nothing
 * to read. The content-type lookup needs no request and is tested by itself.
 */
#include "cgi/response.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "base/files.h"
#include "cgi/request.h"
#include "config/error_log.h"
#include "testing/temp_folder.h"

namespace fm {
namespace {

// Captures the gateway's output in a file.
class CgiResponseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = folder_.path();
    SetLogPlace(dir_, "flyermill");
    out_fd_ = ::open((dir_ + "stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(out_fd_, 0);
    // An empty REQUEST_METHOD is no POST, so the input descriptor of -1 is not used.
    CgiStartRequest(CgiIo{-1, out_fd_, [](const char*) { return std::string(); }});
  }
  void TearDown() override {
    ::close(out_fd_);
    // Makes the process-wide request forget the descriptor just closed.
    CgiStartRequest(CgiIo{});
  }
  std::string Output() const {
    std::string text;
    ReadWholeFile(dir_ + "stdout", &text);
    return text;
  }
  std::string Put(const std::string& name, const std::string& bytes) {
    std::string path = dir_ + name;
    EXPECT_TRUE(AppendWhole(path, bytes));
    return path;
  }

  std::string dir_;
  TempFolder folder_{"cgi_response_test"};
  int out_fd_ = -1;
};

TEST_F(CgiResponseTest, RedirectIsStatusAndLocationOnly) {
  CgiRedirect("http://www.example-homes.com/img/icon-warning.gif");
  EXPECT_EQ(Output(),
            "Status: 302 Object moved\r\n"
            "Location: http://www.example-homes.com/img/icon-warning.gif\r\n\r\n");
}

TEST_F(CgiResponseTest, SendFileStreamsEveryByte) {
  // Bytes 0 and above 127, and more than one piece of the stream.
  std::string bytes;
  // `CgiSendFile` reads 65536 bytes at a time, so 200000 bytes take three full pieces and one of
  // 3392. The odd factor makes the low byte run through all 256 values.
  for (int i = 0; i < 200000; ++i) bytes += static_cast<char>((i * 7919) & 0xff);
  CgiSendFile(Put("PHOTO.JPG", bytes));
  EXPECT_EQ(Output(), "Content-Type: image/jpeg\r\nConnection: close\r\n\r\n" + bytes);
}

TEST_F(CgiResponseTest, EmptyFileGivesHeadersOnly) {
  CgiSendFile(Put("empty.gif", ""));
  EXPECT_EQ(Output(), "Content-Type: image/gif\r\nConnection: close\r\n\r\n");
}

TEST_F(CgiResponseTest, NoOrdinaryFileWritesNothing) {
  CgiSendFile(dir_ + "missing.jpg");
  // This file does exist and has a picture's extension; its leading dot alone makes it no ordinary
  // file.
  CgiSendFile(Put(".hidden.jpg", "x"));
  CgiSendFile(dir_);
  EXPECT_EQ(Output(), "");
}

TEST_F(CgiResponseTest, UnreadableFileEndsAfterTheHeaders) {
  // A regular file whose first read fails (EIO), even for root.
  CgiSendFile("/proc/self/mem");
  EXPECT_EQ(Output(), "Content-Type: application/octetstream\r\nConnection: close\r\n\r\n");
  std::string log;
  ReadWholeFile(dir_ + "flyermill.err.log", &log);
  EXPECT_NE(log.find("\t75:\tPath/File access error (reading /proc/self/mem)\r\n"),
            std::string::npos);
}

TEST(CgiContentTypeLine, ByTheTextAfterTheLastDot) {
  const struct {
    const char* path;
    const char* line;
  } cases[] = {
      {"/t/a.jpg", "Content-Type: image/jpeg"},
      {"/t/PHOTO.JPG", "Content-Type: image/jpeg"},
      {"/t/a.Jpeg", "Content-Type: image/jpeg"},
      {"/t/a.gif", "Content-Type: image/gif"},
      {"/t/a.png", "Content-Type: image/png"},
      {"/t/a.BMP", "Content-Type: image/bmp"},
      {"/t/a.tif", "Content-Type: application/octetstream"},
      {"/t/noextension", "Content-Type: application/octetstream"},
      // The only dot is in a folder name: the "extension" is the rest of the path.
      {"/t/v1.jpg/picture", "Content-Type: application/octetstream"},
      {"/t/a.jpg.", "Content-Type: application/octetstream"},
  };
  // A path that ends in a dot has an empty extension and gets the general type.
  for (const auto& c : cases) EXPECT_EQ(CgiContentTypeLine(c.path), c.line) << c.path;
}

}  // namespace
}  // namespace fm

#include "support/encoding.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "base/files.h"
#include "testing/temp_folder.h"

namespace fm {
namespace {

using namespace std::string_literals;

class EncodingFiles : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = folder_.path(); }
  std::string Read(const std::string& path) {
    std::string s;
    EXPECT_TRUE(ReadWholeFile(path, &s)) << path;
    return s;
  }
  void Put(const std::string& path, const std::string& bytes) {
    ASSERT_TRUE(AppendWhole(path, bytes));
  }
  mode_t Mode(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0);
    return st.st_mode & 0777;
  }
  TempFolder folder_{"fm_encoding_test"};  // removed with what the tests made unreadable
  std::string dir_;
  clsEncoding enc_;
};

TEST(Encoding, RecognisesMarksAndUtf8Shape) {
  clsEncoding enc;
  struct Case {
    std::string text;
    int32_t code;
  } cases[] = {
      {"\xEF\xBB\xBF", 1},
      {"\xEF\xBB\xBFplain", 1},
      {"\xFF\xFE\x00\x00"s, 4},
      {"\xFF\xFE\x00\x00rest"s, 4},
      {"\xFF\xFE", 0},  // a UTF-16 mark is not one of the codes
      {"plain ASCII", 0},
      {"", 0},
      {"\xC3\xA9", 1},
      {"caf\xC3\xA9!", 1},
      {"\xE9", 0},
      {"caf\xE9", 0},
      {"\x89PNG\r\n\x1a\n", 0},
      {"\x89\x50\x4E\x47", 0},
      {"\xE2\x82", 0},              // cut off
      {"\xC3\xA9\xFE", 0},          // FE never starts a sequence
      {"\xF0\x9F\x98\x80", 1},      // four-byte shape
      {"\xF8\x88\x80\x80\x80", 1},  // five-byte shape is accepted as a shape
      {"\x7F\xFF\x00\x00"s, 0},     // the 4-byte mark value stays in range
  };
  for (const auto& c : cases) {
    EXPECT_EQ(enc.getEncoding(c.text), c.code) << testing::PrintToString(c.text);
  }
}

TEST(Encoding, LeadingBytesValueOfMarks) {
  clsEncoding enc;
  EXPECT_EQ(enc.LeadingBytesValue("\xEF"), 0xEF);
  EXPECT_EQ(enc.LeadingBytesValue("\xEF\xBB"), 0xEFBB);
  EXPECT_EQ(enc.LeadingBytesValue("\xEF\xBB\xBF"), 0xEFBBBF);
  EXPECT_EQ(enc.LeadingBytesValue("\xFF\xFE\x00\x00"s), -131072);
  EXPECT_EQ(enc.LeadingBytesValue("\x12\x34\x56\x78"), 0x12345678);
  EXPECT_EQ(enc.LeadingBytesValue("\x7F\xFF\x00\x01"s), -32769LL * 65536 + 1);
  EXPECT_EQ(enc.LeadingBytesValue(""), 0);
}

TEST(Encoding, Utf8ToAnsi) {
  clsEncoding enc;
  struct Case {
    std::string in, out;
  } cases[] = {
      {"\xEF\xBB\xBF\x41\xC3\xA9", "A\xE9"},
      {"\xE2\x82\xAC", "\x80"},      // euro sign
      {"a\xF0\x9F\x98\x80z", "az"},  // above FFFF: dropped
      {"\xE9\xAB\x98", "?"},         // U+9AD8 has no Windows-1252 byte
      {"\xEF\xBF\xBF", ""},          // FFFF: dropped
      {"x\xC3", "x"},                // cut off at the end: dropped
      {"\xFE\xFFok", "ok"},          // FE and FF are skipped
      {"\xC2\xA0\xC3\xBF", "\xA0\xFF"},
      {"\xC5\x93", "\x9C"},  // oe ligature
      {"\x80\x80", "?"},     // stray continuation byte as a lead
      {"\xC3\x41", "\x81"},  // followers are not checked
      {"plain", "plain"},
      {"\xEF\xBB\xBF", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(enc.UTF8toANSI(c.in), c.out) << testing::PrintToString(c.in);
  }
}

TEST(Encoding, AnsiToUtf8) {
  clsEncoding enc;
  struct Case {
    std::string in, out;
  } cases[] = {
      {"\xE9", "\xC3\xA9"}, {"\x80", "\xE2\x82\xAC"}, {"A", "A"}, {"", ""}, {"\x00"s, "\x00"s},
      {"\xFF", "\xC3\xBF"}, {"\x99", "\xE2\x84\xA2"},  // trade mark sign
      {"\x81", "\xC2\x81"},                            // undefined byte keeps its own value
  };
  for (const auto& c : cases) {
    EXPECT_EQ(enc.ANSItoUTF8(c.in), c.out) << testing::PrintToString(c.in);
  }
  // Every byte survives the way there and back.
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  EXPECT_EQ(enc.UTF8toANSI(enc.ANSItoUTF8(all)), all);
}

TEST_F(EncodingFiles, WritesMarkOrBytes) {
  struct Case {
    std::string text;
    int32_t encoding;
    std::string bytes;
  } cases[] = {
      {"A", 1,
       "\xEF\xBB\xBF"
       "A"},
      {"", 1, "\xEF\xBB\xBF"},
      {"caf\xE9", 1,
       "\xEF\xBB\xBF"
       "caf\xC3\xA9"},
      {"caf\xE9\x00\x89"s, 0, "caf\xE9\x00\x89"s},
      {"x", 4, "x"},
      {"", 0, ""},
  };
  int n = 0;
  for (const auto& c : cases) {
    std::string path = dir_ + "f" + std::to_string(n++) + ".txt";
    ASSERT_TRUE(enc_.writeFile(path, c.text, c.encoding, true));
    EXPECT_EQ(Read(path), c.bytes) << path;
  }
}

TEST_F(EncodingFiles, ReadsBackWhatWasWritten) {
  const std::string path = dir_ + "round.txt";
  ASSERT_TRUE(enc_.writeFile(path, "na\xEFve \x80", 1, true));
  EXPECT_EQ(enc_.getFileEncoding(path), 1);
  EXPECT_EQ(enc_.readFile(path), "na\xEFve \x80");

  ASSERT_TRUE(enc_.writeFile(path, "na\xEFve", 0, true));
  EXPECT_EQ(enc_.getFileEncoding(path), 0);
  EXPECT_EQ(enc_.readFile(path), "na\xEFve");

  EXPECT_EQ(enc_.readFile(dir_ + "missing.txt"), "");
  EXPECT_EQ(enc_.getFileEncoding(dir_ + "missing.txt"), 0);
  EXPECT_EQ(enc_.readFile(dir_), "");

  Put(dir_ + ".hidden", "\xEF\xBB\xBFh");
  EXPECT_EQ(enc_.getFileEncoding(dir_ + ".hidden"), 1);
  EXPECT_EQ(enc_.readFile(dir_ + ".hidden"), "h");
}

TEST_F(EncodingFiles, FileExistsFindsEntriesFoldersAndWildcards) {
  Put(dir_ + "a.png", "x");
  Put(dir_ + ".secret", "x");
  ASSERT_EQ(::mkdir((dir_ + "sub").c_str(), 0755), 0);
  ASSERT_EQ(::mkdir((dir_ + "empty").c_str(), 0755), 0);
  Put(dir_ + "sub/inner.txt", "x");
  struct Case {
    std::string path;
    bool exists;
  } cases[] = {
      {dir_ + "a.png", true},
      {dir_ + "b.png", false},
      {dir_ + "*.png", true},
      {dir_ + "*.gif", false},
      {dir_ + "a.?ng", true},
      {dir_ + ".secret", true},
      {dir_ + ".sec*", true},
      {dir_ + "sub", true},
      {dir_ + "sub/", true},
      {dir_ + "sub/*", true},
      {dir_ + "empty/*", false},
      {dir_ + "nope/*", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(enc_.FileExists(c.path), c.exists) << c.path;
}

TEST_F(EncodingFiles, CreatesMissingFolders) {
  const std::string path = dir_ + "one/two/three/file.bin";
  ASSERT_TRUE(enc_.writeFile(path, "data", 0, true));
  EXPECT_EQ(Read(path), "data");

  // A folder that exists but is empty is used as it is; a folder with content too.
  ASSERT_EQ(::mkdir((dir_ + "empty").c_str(), 0755), 0);
  EXPECT_TRUE(enc_.MakeFolders(dir_ + "empty/x"));
  EXPECT_TRUE(enc_.MakeFolders(dir_ + "p/q/"));
  EXPECT_TRUE(FolderExists(dir_ + "p/"));
  EXPECT_FALSE(FolderExists(dir_ + "p/q/"));  // only the folders above the last name
  EXPECT_TRUE(enc_.MakeFolders("relative-name-only"));

  // A file standing where a folder should be makes the write fail and leaves the file alone.
  Put(dir_ + "blocker", "keep");
  EXPECT_FALSE(enc_.writeFile(dir_ + "blocker/inside.txt", "x", 0, true));
  EXPECT_EQ(Read(dir_ + "blocker"), "keep");
}

TEST_F(EncodingFiles, ReadOnlyHiddenFileStaysReadOnlyAndHidden) {
  const std::string path = dir_ + ".qr.png";
  Put(path, "old");
  ASSERT_EQ(::chmod(path.c_str(), 0444), 0);

  // No user to ask: without runUnattended the answer is "no".
  EXPECT_FALSE(enc_.writeFile(path, "new", 0, false));
  EXPECT_EQ(Read(path), "old");

  ASSERT_TRUE(enc_.writeFile(path, "new", 0, true));
  EXPECT_EQ(Read(path), "new");
  EXPECT_EQ(Mode(path), 0444u);
  EXPECT_TRUE(enc_.FileExists(dir_ + ".qr.png"));

  // A writable file keeps its own mode as well.
  const std::string other = dir_ + "plain.txt";
  Put(other, "old");
  ASSERT_EQ(::chmod(other.c_str(), 0640), 0);
  ASSERT_TRUE(enc_.writeFile(other, "new", 0, false));
  EXPECT_EQ(Mode(other), 0640u);

  // No temporary file is left behind.
  int entries = 0;
  for (auto& e : std::filesystem::directory_iterator(dir_)) {
    (void)e;
    ++entries;
  }
  EXPECT_EQ(entries, 2);
}

TEST_F(EncodingFiles, RefusedOrFailedWriteKeepsTheOldFile) {
  // Too long a path: refused before the old file is touched.
  std::string folder = dir_;
  while (folder.size() < 240) folder += "long-folder-name/";
  ASSERT_TRUE(enc_.MakeFolders(folder + "x"));
  std::string path = folder;
  while (path.size() <= kMaxWritePathLength) path += "n";
  Put(path, "precious");
  EXPECT_FALSE(enc_.writeFile(path, "new", 0, true));
  EXPECT_EQ(Read(path), "precious");

  // Exactly at the limit is fine.
  path.resize(kMaxWritePathLength);
  EXPECT_TRUE(enc_.writeFile(path, "ok", 0, true));
  EXPECT_EQ(Read(path), "ok");

  // A folder that cannot be written to: the write fails, the old file stays whole.
  if (::geteuid() != 0) {
    const std::string locked = dir_ + "locked/";
    ASSERT_EQ(::mkdir(locked.c_str(), 0755), 0);
    Put(locked + "f.txt", "precious");
    ASSERT_EQ(::chmod(locked.c_str(), 0555), 0);
    EXPECT_FALSE(enc_.writeFile(locked + "f.txt", "new", 0, true));
    EXPECT_EQ(Read(locked + "f.txt"), "precious");
  }

  // A folder at the target's name is not replaced.
  ASSERT_EQ(::mkdir((dir_ + "adir").c_str(), 0755), 0);
  EXPECT_FALSE(enc_.writeFile(dir_ + "adir", "x", 0, true));
  EXPECT_TRUE(FolderExists(dir_ + "adir"));
}

}  // namespace
}  // namespace fm

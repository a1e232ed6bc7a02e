#include "surface/font_match_cache.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <optional>

#include "testing/temp_folder.h"

namespace fm {
namespace {

class FontMatchCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_.emplace("fm_kept");
    dir_ = folder_->path().substr(0, folder_->path().size() - 1);
    path_ = dir_ + "/answers";
    ASSERT_EQ(mkdir((dir_ + "/fonts").c_str(), 0755), 0);
    std::ofstream(dir_ + "/fonts.conf") << "<fontconfig/>";
    watched_ = {dir_ + "/fonts.conf", dir_ + "/fonts", dir_ + "/local.conf"};  // the last absent
    FontMatch found{"/usr/share/fonts/a\tb\\c.ttf", 1, "Family\nName", 200, 100};
    matches_[FontMatchKey("Myriad Pro", true, false)] = {true, found};
    matches_[FontMatchKey("No Such Face", false, true)] = {false, FontMatch{}};
    // Where a character the family's face lacks comes from, and one that no font has.
    matches_[FontMatchKey("Myriad Pro", true, false, 0x1EC5)] = {
        true, FontMatch{"/usr/share/fonts/DejaVuSans-Bold.ttf", 0, "DejaVu Sans", 200, 0}};
    matches_[FontMatchKey("Myriad Pro", true, false, 0x10FFFD)] = {false, FontMatch{}};
  }

  void TearDown() override { folder_.reset(); }

  bool Read(const std::string& context, FontMatches* out) {
    return ReadFontMatchCache(path_, context, out);
  }

  std::string dir_, path_;
  std::optional<TempFolder> folder_;  // made anew by each SetUp
  std::vector<std::string> watched_;
  FontMatches matches_;
};

TEST_F(FontMatchCacheTest, AnswersComeBackAsTheyWereWritten) {
  WriteFontMatchCache(path_, "context\twith\nodd \\ characters", watched_, matches_);
  struct stat st;
  ASSERT_EQ(stat(path_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  FontMatches back;
  ASSERT_TRUE(Read("context\twith\nodd \\ characters", &back));
  ASSERT_EQ(back.size(), 4u);
  const auto& [ok, m] = back.at(FontMatchKey("Myriad Pro", true, false));
  EXPECT_TRUE(ok);
  EXPECT_EQ(m.file, "/usr/share/fonts/a\tb\\c.ttf");
  EXPECT_EQ(m.index, 1);
  EXPECT_EQ(m.family, "Family\nName");
  EXPECT_EQ(m.weight, 200);
  EXPECT_EQ(m.slant, 100);
  EXPECT_FALSE(back.at(FontMatchKey("No Such Face", false, true)).first);
  const auto& [glyph_ok, glyph] = back.at(FontMatchKey("Myriad Pro", true, false, 0x1EC5));
  EXPECT_TRUE(glyph_ok);
  EXPECT_EQ(glyph.file, "/usr/share/fonts/DejaVuSans-Bold.ttf");
  EXPECT_EQ(glyph.family, "DejaVu Sans");
  EXPECT_FALSE(back.at(FontMatchKey("Myriad Pro", true, false, 0x10FFFD)).first);
  EXPECT_EQ(back.count(FontMatchKey("Myriad Pro", false, false, 0x1EC5)), 0u);
}

// Anything the answers may depend on, or anything wrong with the file, and they are not used.
TEST_F(FontMatchCacheTest, AnyChangeOrDoubtRefusesTheAnswers) {
  auto append = [](const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::app) << text;
  };
  const std::vector<std::pair<const char*, std::function<void()>>> changes = {
      {"a configuration file edited", [&] { append(dir_ + "/fonts.conf", " "); }},
      {"a font added to a watched folder", [&] { append(dir_ + "/fonts/new.ttf", "x"); }},
      {"a file where none was", [&] { append(dir_ + "/local.conf", "<fontconfig/>"); }},
      {"the file cut short", [&] { ASSERT_EQ(truncate(path_.c_str(), 40), 0); }},
      {"one byte changed",
       [&] {
         std::fstream f(path_, std::ios::in | std::ios::out | std::ios::binary);
         f.seekp(30);
         f.put('#');
       }},
      {"writable by others", [&] { ASSERT_EQ(chmod(path_.c_str(), 0666), 0); }},
      {"a link in its place",
       [&] {
         ASSERT_EQ(rename(path_.c_str(), (path_ + ".real").c_str()), 0);
         ASSERT_EQ(symlink((path_ + ".real").c_str(), path_.c_str()), 0);
       }},
      {"another user's file", [&] { ASSERT_EQ(chown(path_.c_str(), 65534, 65534), 0); }},
  };
  for (const auto& [what, change] : changes) {
    SCOPED_TRACE(what);
    // Only root can give a file away.
    if (std::string(what) == "another user's file" && geteuid() != 0) continue;
    TearDown();
    SetUp();
    WriteFontMatchCache(path_, "ctx", watched_, matches_);
    FontMatches back;
    ASSERT_TRUE(Read("ctx", &back));
    EXPECT_FALSE(Read("other ctx", &back));
    // Change times come from a clock that moves in steps of a few milliseconds.
    usleep(20000);
    change();
    FontMatches after;
    EXPECT_FALSE(Read("ctx", &after));
    EXPECT_TRUE(after.empty());
  }
}

TEST_F(FontMatchCacheTest, NoFileOrNoFolderMeansNoAnswers) {
  FontMatches back;
  EXPECT_FALSE(Read("ctx", &back));
  WriteFontMatchCache(dir_ + "/missing/answers", "ctx", watched_, matches_);
  EXPECT_FALSE(ReadFontMatchCache(dir_ + "/missing/answers", "ctx", &back));
  EXPECT_FALSE(ReadFontMatchCache("", "ctx", &back));
}

TEST_F(FontMatchCacheTest, OneFilePerUserAndProgramFolder) {
  const FontFolders a{"/srv/a/", dir_ + "/"}, b{"/srv/b/", dir_ + "/"};
  const std::string path = FontMatchCachePath(a);
  const std::string prefix = dir_ + "/.flyermill-fonts-" + std::to_string(geteuid()) + "-";
  ASSERT_EQ(path.substr(0, prefix.size()), prefix);
  EXPECT_EQ(path.size(), prefix.size() + 16);
  EXPECT_EQ(FontMatchCachePath(a), path);
  EXPECT_NE(FontMatchCachePath(b), path);
  EXPECT_EQ(FontMatchCachePath(FontFolders{"/srv/a/", ""}), "");  // nowhere to keep them
  // The answers depend on the folders and on the environment fontconfig reads.
  const std::string context = FontMatchContext(a);
  EXPECT_NE(FontMatchContext(b), context);
  EXPECT_NE(FontMatchContext(FontFolders{"/srv/a/", "/elsewhere/"}), context);
  const char* lang = getenv("FC_LANG");
  const std::string saved = lang ? lang : "";
  setenv("FC_LANG", (saved + "x").c_str(), 1);
  EXPECT_NE(FontMatchContext(a), context);
  if (lang) {
    setenv("FC_LANG", saved.c_str(), 1);
  } else {
    unsetenv("FC_LANG");
  }
  EXPECT_EQ(FontMatchContext(a), context);
}

// The answers an earlier run kept are read once, at the first question; one of them can be
// forgotten, so that it is asked again, and only those.
TEST_F(FontMatchCacheTest, KeptAnswersAreReadOnceAndCanBeForgotten) {
  const FontFolders folders{dir_ + "/", dir_ + "/"};
  WriteFontMatchCache(FontMatchCachePath(folders), FontMatchContext(folders), watched_, matches_);
  FontMatchCache cache;
  const FontMatchKey myriad("Myriad Pro", true, false), none("No Such Face", false, true);
  const auto* answer = cache.Find(myriad, folders);
  ASSERT_NE(answer, nullptr);
  EXPECT_TRUE(answer->first);
  EXPECT_EQ(answer->second.file, "/usr/share/fonts/a\tb\\c.ttf");
  ASSERT_NE(cache.Find(none, folders), nullptr);
  EXPECT_FALSE(cache.Find(none, folders)->first);  // "not found" is an answer too
  EXPECT_EQ(cache.Find(FontMatchKey("Myriad Pro", false, false), folders), nullptr);

  EXPECT_TRUE(cache.ForgetKept(myriad));
  EXPECT_EQ(cache.Find(myriad, folders), nullptr);  // not read again from the file
  EXPECT_FALSE(cache.ForgetKept(myriad));
  EXPECT_FALSE(cache.ForgetKept(FontMatchKey("Never Asked", false, false)));

  // Kept for other folders: not these folders' answers.
  FontMatchCache other;
  EXPECT_EQ(other.Find(myriad, FontFolders{dir_ + "/elsewhere/", dir_ + "/"}), nullptr);
  // A file that appears after the first question is not read in this process.
  EXPECT_EQ(other.Find(myriad, folders), nullptr);
}

}  // namespace
}  // namespace fm

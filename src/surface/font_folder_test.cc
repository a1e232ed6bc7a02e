// The program folder's fonts/ folder: a face put there by the site is used in place of its
// stand-in. Its own executable, since fonts are set up once per process.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "codec/image.h"
#include "surface/font.h"
#include "surface/font_test_util.h"

namespace fm {
namespace {

TEST(FontFolderTest, ASiteFaceInTheProgramFolderWinsOverItsStandIn) {
  char pattern[] = "/tmp/fm_fonts_XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string app = std::string(pattern) + "/";
  ASSERT_EQ(mkdir((app + "fonts").c_str(), 0755), 0);
  const std::string system_file = ResolveFontFile("Liberation Serif", 400, false);
  ASSERT_FALSE(system_file.empty());
  std::ifstream in(system_file, std::ios::binary);
  const std::string original((std::istreambuf_iterator<char>(in)), {});
  const std::string site_face = app + "fonts/site-myriad.ttf";
  std::ofstream(site_face, std::ios::binary)
      << RenameFamily(original, "Liberation Serif", "Myriad Pro");
  // A face of a family that comes after Times New Roman's stand-in in fontconfig's order (a
  // metric alias of it), ahead of the system's serif: it serves the characters Liberation Serif
  // lacks.
  std::ifstream serif_in(ResolveFontFile("DejaVu Serif", 400, false), std::ios::binary);
  const std::string serif((std::istreambuf_iterator<char>(serif_in)), {});
  ASSERT_FALSE(serif.empty());
  std::ofstream(app + "fonts/site-tinos.ttf", std::ios::binary)
      << RenameFamily(serif, "DejaVu Serif", "Tinos");

  // Fonts are already set up in this process (without a program folder), so a fresh process
  // of this same test program checks what a run with the folder sees.
  char self[4096] = {};
  ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
  const std::string command = "FM_FONT_FOLDER_CHILD='" + app + "' '" + self +
                              "' --gtest_filter=FontFolderTest.Child > /dev/null";
  EXPECT_EQ(std::system(command.c_str()), 0);
  std::system(("rm -rf '" + app + "'").c_str());
}

TEST(FontFolderTest, Child) {
  const char* app = getenv("FM_FONT_FOLDER_CHILD");
  if (app == nullptr) GTEST_SKIP() << "runs inside the test above";
  SetFontFolders(app, "");
  EXPECT_EQ(ResolveFontFile("Myriad Pro", 400, false), std::string(app) + "fonts/site-myriad.ttf");
  auto font = Font::Create("Myriad Pro", -48, 400, false);
  EXPECT_EQ(font->file(), std::string(app) + "fonts/site-myriad.ttf");
  // Faces the site did not provide keep their stand-ins.
  EXPECT_NE(ResolveFontFile("Myriad Pro Cond", 400, false).find("PTN57F.ttf"), std::string::npos);
  EXPECT_NE(ResolveFontFile("Times New Roman", 400, false).find("LiberationSerif-Regular"),
            std::string::npos);
  // The site's faces take part in the fallback order as in matching.
  auto serif = Font::Create("Times New Roman", -48, 400, false);
  EXPECT_NE(serif->FileOf(U'A').find("LiberationSerif-Regular"), std::string::npos);
  EXPECT_EQ(serif->FileOf(0x1EC5),
            std::string(app) + "fonts/site-tinos.ttf");  // e, circumflex, tilde
  EXPECT_GT(serif->TextWidth("\xE1\xBB\x85"), 0);
}

// A run keeps fontconfig's answers in the temporary folder; the next run takes them from there
// without starting fontconfig, until something they depend on changes. Each run is a fresh
// process of this test program.
class KeptAnswersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/fm_kept_run_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    ASSERT_EQ(mkdir((dir_ + "/app").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((dir_ + "/tmp").c_str(), 0755), 0);
  }
  void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }

  // What a run resolved, after a first line telling whether it started fontconfig. `draw`
  // names what DrawChild draws; without it, KeptChild runs.
  std::string Run(const std::string& draw = "") {
    char self[4096] = {};
    if (readlink("/proc/self/exe", self, sizeof self - 1) <= 0) return "no program";
    const std::string child = draw.empty() ? "KeptChild" : "DrawChild";
    const std::string command = "FM_KEPT_CHILD='" + dir_ + "' FM_DRAW='" + draw + "' '" + self +
                                "' --gtest_filter=FontFolderTest." + child + " > /dev/null";
    if (std::system(command.c_str()) != 0) return "the run failed";
    std::ifstream in(dir_ + "/result");
    return std::string((std::istreambuf_iterator<char>(in)), {});
  }

  std::string dir_;
};

TEST_F(KeptAnswersTest, TheNextRunTakesThemUntilSomethingChanges) {
  const std::string first = Run();
  ASSERT_EQ(first.substr(0, 11), "fontconfig\n");
  const std::string answers = first.substr(11);
  EXPECT_NE(answers.find("PTS55F.ttf"), std::string::npos);
  EXPECT_EQ(Run(), "kept\n" + answers);

  // A fonts/ folder appearing in the program folder may hold faces that win.
  ASSERT_EQ(mkdir((dir_ + "/app/fonts").c_str(), 0755), 0);
  EXPECT_EQ(Run(), "fontconfig\n" + answers);
  EXPECT_EQ(Run(), "kept\n" + answers);

  // A damaged file is not believed.
  const std::string prefix = ".flyermill-fonts-" + std::to_string(geteuid()) + "-";
  std::vector<std::string> kept;
  for (const auto& e : std::filesystem::directory_iterator(dir_ + "/tmp")) {
    if (e.path().filename().string().rfind(prefix, 0) == 0) kept.push_back(e.path());
  }
  ASSERT_EQ(kept.size(), 1u);
  std::ofstream(kept[0], std::ios::app) << "x";
  EXPECT_EQ(Run(), "fontconfig\n" + answers);
  EXPECT_EQ(Run(), "kept\n" + answers);
}

// A plain text (every Windows-1252 character, in every face and style of the layouts) is drawn
// without starting fontconfig once the faces are known; a character the faces lack asks it once,
// and the next run takes that answer too.
TEST_F(KeptAnswersTest, OnlyCharactersTheFacesLackAskFontconfig) {
  ASSERT_EQ(Run("faces").substr(0, 11), "fontconfig\n");
  EXPECT_EQ(Run("plain"), "kept\n");
  const std::string first = Run("other scripts");
  ASSERT_EQ(first.substr(0, 11), "fontconfig\n");
  const std::string answers = first.substr(11);
  EXPECT_NE(answers.find("DejaVuSans"), std::string::npos);
  EXPECT_EQ(Run("other scripts"), "kept\n" + answers);
  EXPECT_EQ(Run("plain"), "kept\n");
}

TEST(FontFolderTest, DrawChild) {
  const char* dir = getenv("FM_KEPT_CHILD");
  const char* draw = getenv("FM_DRAW");
  if (dir == nullptr || draw == nullptr) GTEST_SKIP() << "runs inside KeptAnswersTest";
  SetFontFolders(std::string(dir) + "/app/", std::string(dir) + "/tmp/");
  const std::string what = draw;
  std::string text;
  if (what == "plain") {
    for (int byte = 0x20; byte <= 0xFF; ++byte) text += static_cast<char>(byte);
  } else if (what == "other scripts") {
    // Greek (PT Sans lacks it) and Vietnamese (no layout face has these letters).
    text = "\xCE\x95\xCE\xBB\xCE\xAD\xCE\xBD\xCE\xB7 Nguy\xE1\xBB\x85n";
  }
  const struct {
    const char* face;
    int32_t weight;
    bool italic;
  } faces[] = {{"Times New Roman", 400, false}, {"Times New Roman", 700, false},
               {"Times New Roman", 400, true},  {"Arial", 400, false},
               {"Arial", 700, false},           {"Myriad Pro", 400, false},
               {"Myriad Pro", 700, false},      {"Myriad Pro", 400, true},
               {"Myriad Pro Cond", 400, false}, {"Myriad Pro Cond", 700, false}};
  std::string answers;
  for (const auto& f : faces) {
    auto font = Font::Create(f.face, -48, f.weight, f.italic);
    if (text.empty()) continue;
    RgbImage image(8000, 80, 255);
    font->Draw(image, 0, 0, text, RGB(0, 0, 0));
    EXPECT_GT(font->TextWidth(text), 0);
    if (what != "plain") answers += font->FileOf(0x03B5) + " " + font->FileOf(0x1EC5) + "\n";
  }
  std::ofstream(std::string(dir) + "/result")
      << (FontconfigStartedForTesting() ? "fontconfig\n" : "kept\n") << answers;
}

TEST(FontFolderTest, KeptChild) {
  const char* dir = getenv("FM_KEPT_CHILD");
  if (dir == nullptr) GTEST_SKIP() << "runs inside KeptAnswersTest";
  SetFontFolders(std::string(dir) + "/app/", std::string(dir) + "/tmp/");
  std::string answers;
  for (const char* face : {"Myriad Pro", "Times New Roman", "No Such Face Anywhere"}) {
    for (int32_t weight : {400, 700}) answers += ResolveFontFile(face, weight, false) + "\n";
  }
  answers += Font::Create("Myriad Pro", -48, 400, true)->file() + "\n";
  std::ofstream(std::string(dir) + "/result")
      << (FontconfigStartedForTesting() ? "fontconfig\n" : "kept\n") << answers;
}

}  // namespace
}  // namespace fm

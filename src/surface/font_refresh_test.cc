// A long-lived worker's fonts: kept from request to request while their files and the program
// folder's fonts/ stay as they were, found afresh once one changes. Its own executable, since
// fonts are set up once per process.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "surface/font.h"
#include "surface/font_test_util.h"

namespace fm {
namespace {

std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

TEST(FontRefreshTest, KeptFontsLastUntilTheirFilesOrTheSiteFontsChange) {
  char pattern[] = "/tmp/fm_font_refresh_XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string app = std::string(pattern) + "/";
  ASSERT_EQ(mkdir((app + "tmp").c_str(), 0755), 0);
  // The designs the site's face is made from, found before the folders are told: a question put
  // mid-request would stamp this process's answers with the folder's new state.
  const std::string serif = FileBytes(ResolveFontFile("Liberation Serif", 400, false));
  const std::string dejavu = FileBytes(ResolveFontFile("DejaVu Serif", 400, false));
  ASSERT_FALSE(serif.empty());
  ASSERT_FALSE(dejavu.empty());
  SetFontFolders(app, app + "tmp/");
  RefreshKeptFonts();

  const std::string stand_in = Font::Create("Myriad Pro", -40, 400, false)->file();
  ASSERT_FALSE(stand_in.empty());
  EXPECT_FALSE(RefreshKeptFonts());  // nothing changed between two requests

  // The site adds its licensed face: the next request draws with it.
  ASSERT_EQ(mkdir((app + "fonts").c_str(), 0755), 0);
  const std::string site_face = app + "fonts/site-myriad.ttf";
  std::ofstream(site_face, std::ios::binary)
      << RenameFamily(serif, "Liberation Serif", "Myriad Pro");
  EXPECT_TRUE(RefreshKeptFonts());
  auto first = Font::Create("Myriad Pro", -40, 400, false);
  EXPECT_EQ(first->file(), site_face);
  const int32_t first_width = first->TextWidth("Wide open kitchen");
  first.reset();
  EXPECT_FALSE(RefreshKeptFonts());

  // The face written over in place with another design under the same name and family.
  std::ofstream(site_face, std::ios::binary | std::ios::trunc)
      << RenameFamily(dejavu, "DejaVu Serif", "Myriad Pro");
  EXPECT_TRUE(RefreshKeptFonts());
  auto second = Font::Create("Myriad Pro", -40, 400, false);
  EXPECT_EQ(second->file(), site_face);
  EXPECT_NE(second->TextWidth("Wide open kitchen"), first_width);
  second.reset();

  std::filesystem::remove_all(pattern);
  EXPECT_TRUE(RefreshKeptFonts());  // the folder went: back to the stand-in
  EXPECT_EQ(Font::Create("Myriad Pro", -40, 400, false)->file(), stand_in);
}

}  // namespace
}  // namespace fm

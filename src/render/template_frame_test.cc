#include "render/template_frame.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "base/files.h"
#include "base/run_error.h"
#include "codec/image_writer.h"
#include "codec/image_writer_test_util.h"
#include "codec/picture.h"
#include "config/error_log.h"
#include "config/settings.h"
#include "db/provider.h"
#include "listing/listing_sheet.h"
#include "listing/web_address.h"
#include "render/brochure_data.h"
#include "render/drawing_test_util.h"
#include "render/layout_test_util.h"
#include "testing/test_files.h"

namespace fm {
namespace {

namespace fs = std::filesystem;

// Listings of the sample catalog: an ordinary one and one whose prop_id marks it as a sample.
constexpr int32_t kListing = 98765;
constexpr int32_t kSampleListing = 1001;

void WriteText(const std::string& path, const std::string& text) {
  fs::create_directories(fs::path(path).lexically_normal().parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// A background whose top half is red and bottom half blue, so that a thumbnail can be told from
// a blank picture.
RgbImage TwoColourPage(int width, int height) {
  RgbImage image(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      uint8_t* p = image.at(x, y);
      p[0] = y < height / 2 ? 200 : 20;
      p[1] = 30;
      p[2] = y < height / 2 ? 20 : 200;
    }
  }
  return image;
}

class FrameTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    catalog_dir_ = new std::string(fs::temp_directory_path() /
                                   ("frame_catalog_" + std::to_string(::getpid())));
    fs::create_directories(*catalog_dir_);
    std::string sql = SourceDir() + "/sample/catalog.sql";
    std::string command = "sqlite3 '" + *catalog_dir_ + "/KOVA.db' < '" + sql + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    // A sample listing marked in small letters.
    command = "sqlite3 '" + *catalog_dir_ +
              "/KOVA.db' \"INSERT INTO property (XLid, prop_id) VALUES (4242, 'demo-sample-2')\"";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
  }
  static void TearDownTestSuite() {
    fs::remove_all(*catalog_dir_);
    delete catalog_dir_;
  }

  void SetUp() override {
    root_ = fs::temp_directory_path() /
            ("frame_test_" + std::to_string(::getpid()) + "_" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    for (const char* sub : {"app", "docs", "brochures", "tmp"})
      fs::create_directories(root_ + "/" + sub);
    Settings& s = settings_;
    s = Settings();
    s.AppPath = root_ + "/app/";
    s.ProgramName = "flyermill";
    s.DatabasePath = *catalog_dir_ + "/";
    s.DbProvider = "sqlite";
    s.DocPath = root_ + "/docs/";
    s.BrochurePath = root_ + "/brochures/";
    s.TempPath = root_ + "/tmp/";
    s.SiteHost = "example.com";
    s.WebRoot = root_ + "/www/";
    WriteText(s.WebRoot + "index.html", "<html></html>");
    SetLogPlace(s.AppPath, s.ProgramName);
    drawing_.Restart();
  }
  void TearDown() override { fs::remove_all(root_); }

  void WriteBackground(const char* name, int width, int height) {
    ASSERT_TRUE(SavePictureAsBmp(TwoColourPage(width, height), settings_.AppPath + name));
  }
  // The listing's brochure data file `name`, its folder named after one lookup of the listing
  // number.
  std::string DataPath(int32_t xlid, const std::string& name) {
    return BrochureDataPath(settings_.DocPath, ReadListingIdentity(drawing_.catalog(), xlid), name);
  }
  std::string DataFile(int32_t xlid, const std::string& name, const std::string& text) {
    std::string path = DataPath(xlid, name);
    WriteText(path, text);
    return path;
  }
  std::string Log() { return ReadText(settings_.AppPath + "flyermill.err.log"); }
  std::string Brochures() { return settings_.BrochurePath; }

  std::string root_;
  Settings settings_;
  TestDrawing drawing_{settings_};
  static std::string* catalog_dir_;
};

std::string* FrameTest::catalog_dir_ = nullptr;

const char kPlainData[] =
    "<input type=\"hidden\" name=\"feat1\" value=\"Pool\">\r\n"
    "<input type=\"hidden\" name=\"ind1\" value=\"1\">\r\n"
    "<input type=\"hidden\" name=\"map1\" value=\"1\">\r\n";

// The catalog is asked once per lookup of a brochure, however many panels print its answer and
// however many photos it has: the listing number (the data file's folder, the QR caption, every
// photo's path) and the agent decision (contact, logo, QR code) each once.
TEST_F(FrameTest, EachLookupRunsOncePerBrochure) {
  WriteBackground("template01.jpg", 120, 150);
  WriteBackground("template02.jpg", 120, 150);
  std::string five_photos = "<input type=\"hidden\" name=\"feat1\" value=\"Pool\">\r\n";
  for (int n = 1; n <= 5; ++n) {
    const std::string i = std::to_string(n);
    five_photos += "<input type=\"hidden\" name=\"ind" + i + "\" value=\"" + i + "\">\r\n" +
                   "<input type=\"hidden\" name=\"map" + i + "\" value=\"" + i + "\">\r\n";
  }
  struct Case {
    const char* what;
    std::string_view layout;
    int32_t xlid;
    const char* data;
    bool hide_network;
    CatalogCounts want;
  } cases[] = {
      // Number; facts; the network's name, then its row; the agent flags counted and the
      // listing's contact (one connection); street; alias; the address of the QR code.
      {"layout 01", "01", kListing, five_photos.c_str(), false, {9, 8}},
      {"layout 01, one photo", "01", kListing, kPlainData, false, {9, 8}},
      // The network's block and alias are not asked for.
      {"layout 01, network hidden", "01", kListing, kPlainData, true, {6, 5}},
      // Number; banner; facts; agent decision; the seller's or agent's texts; full address; the
      // address of the QR code.
      {"layout 02", "02", kListing, five_photos.c_str(), false, {7, 7}},
      {"layout 02, agent", "02", 24680, five_photos.c_str(), false, {7, 7}},
      {"layout 02, one photo", "02", kListing, kPlainData, false, {7, 7}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DataFile(c.xlid, "b.htm", c.data);
    TemplateFrame frame(LayoutNamed(c.layout), drawing_.context());
    drawing_.options().supressNetworkInfo = c.hide_network;
    const CatalogCounts before = CatalogCountsSoFar();
    frame.drawTemplate(c.xlid, "b.htm");
    EXPECT_EQ(CatalogCountsSoFar() - before, c.want)
        << (CatalogCountsSoFar() - before).statements << " statements, "
        << (CatalogCountsSoFar() - before).opens << " opens";
    EXPECT_EQ(CountOf(Log(), "[in drawTemplate]"), 0u) << Log();
    EXPECT_TRUE(IsOrdinaryFile(frame.ThumbnailPath));
    fs::remove(frame.ThumbnailPath);
  }
  // A brochure without its data file asks for the listing number only.
  TemplateFrame frame(LayoutNamed("02"), drawing_.context());
  const CatalogCounts before = CatalogCountsSoFar();
  frame.drawTemplate(kListing, "none.htm");
  EXPECT_EQ(CatalogCountsSoFar() - before, (CatalogCounts{1, 1}));
}

TEST_F(FrameTest, BrochureDataPathForOrdinaryAndSampleListings) {
  EXPECT_EQ(DataPath(kListing, "b.htm"),
            settings_.DocPath + "property/65/98765/b.htm");
  EXPECT_EQ(DataPath(kSampleListing, "b.htm"),
            settings_.DocPath + "property/VIDURERIVOZ/b.htm");
  EXPECT_EQ(DataPath(4242, "b.htm"),
            settings_.DocPath + "property/VIDURERIVOZ/b.htm");
  // A key of fewer than two digits uses what there is; an unknown key is an ordinary listing.
  EXPECT_EQ(DataPath(7, "../VIDURERIVOZ/b.htm"),
            settings_.DocPath + "property/7/7/../VIDURERIVOZ/b.htm");
  EXPECT_EQ(DataPath(-1, "b"),
            settings_.DocPath + "property/-1/-1/b");
}

TEST_F(FrameTest, EmptyNameGivesTheThumbnailOfTheBareBackground) {
  WriteBackground("template01.jpg", 2550, 3300);
  TemplateFrame frame(LayoutNamed("01"), drawing_.context());
  ASSERT_EQ(frame.canvasWidth, 2550);
  ASSERT_EQ(frame.canvasHeight, 3300);
  frame.drawTemplate(kListing, "");
  EXPECT_EQ(Log(), "");
  ASSERT_EQ(frame.ThumbnailPath.rfind(settings_.TempPath, 0), 0u) << frame.ThumbnailPath;
  Picture thumb = LoadPicture(frame.ThumbnailPath);
  EXPECT_EQ(thumb.bitmap.width, 425);
  EXPECT_EQ(thumb.bitmap.height, 550);
  // Red above, blue below, as the background (JPEG changes colours a little).
  EXPECT_GT(thumb.bitmap.at(200, 100)[0], 150);
  EXPECT_GT(thumb.bitmap.at(200, 450)[2], 150);
  EXPECT_TRUE(FilesIn(Brochures()).empty());
}

TEST_F(FrameTest, ThumbnailIsOneSixthTruncated) {
  for (int extra = 0; extra < 6; ++extra) {
    WriteBackground("template02.jpg", 60 + extra, 66 + extra);
    TemplateFrame frame(LayoutNamed("02"), drawing_.context());
    frame.drawTemplate(kListing, "");
    Picture thumb = LoadPicture(frame.ThumbnailPath);
    EXPECT_EQ(thumb.bitmap.width, 10) << extra;
    EXPECT_EQ(thumb.bitmap.height, 11) << extra;
    fs::remove(frame.ThumbnailPath);
  }
}

TEST_F(FrameTest, MissingOrRefusedDataIsLoggedAndTheBareThumbnailMade) {
  WriteBackground("template01.jpg", 120, 150);
  // A data file that exists where the refused names point must still not be read.
  WriteText(settings_.DocPath + "property/65/x.htm", kPlainData);
  WriteText(settings_.DocPath + "property/65/98765/../x.htm", kPlainData);
  const char* names[] = {"nothere.htm", "../x.htm", "sub/../../x.htm", "..\\x.htm", "a/.."};
  for (const char* name : names) {
    fs::remove(settings_.AppPath + "flyermill.err.log");
    TemplateFrame frame(LayoutNamed("01"), drawing_.context());
    frame.drawTemplate(kListing, name);
    EXPECT_NE(Log().find(std::string("\tMissing Brochure Data: 98765\\") + name + "\r\n"),
              std::string::npos)
        << Log();
    EXPECT_EQ(CountOf(Log(), "\r\n"), 1u) << name;
    EXPECT_TRUE(IsOrdinaryFile(frame.ThumbnailPath)) << name;
    fs::remove(frame.ThumbnailPath);
    EXPECT_TRUE(FilesIn(Brochures()).empty()) << name;
  }
}

TEST_F(FrameTest, TargetPathsFollowTheBrochureName) {
  WriteBackground("template01.jpg", 120, 150);
  WriteBackground("template02.jpg", 120, 150);
  struct Case {
    std::string_view layout;
    int32_t xlid;
    const char* name;
    const char* target;
  } cases[] = {
      {"01", kListing, "flyer", "98765/flyer-01.jpg"},
      {"02", kListing, "a.b.htm", "98765/a.b-02.jpg"},
      {"01", kListing, "../VIDURERIVOZ/shared.htm", "98765/shared-01.jpg"},
      {"02", kSampleListing, "sample.htm", "1001/sample-02.jpg"},
  };
  for (const Case& c : cases) {
    DataFile(c.xlid, c.name, kPlainData);
    TemplateFrame frame(LayoutNamed(c.layout), drawing_.context());
    frame.drawTemplate(c.xlid, c.name);
    EXPECT_EQ(CountOf(Log(), "[in drawTemplate]"), 0u) << Log();
    std::string target = Brochures() + c.target;
    ASSERT_TRUE(IsOrdinaryFile(target)) << c.name;
    Picture full = LoadPicture(target);
    EXPECT_EQ(full.bitmap.width, 120);
    EXPECT_EQ(full.bitmap.height, 150);
    EXPECT_TRUE(IsOrdinaryFile(frame.ThumbnailPath));
    fs::remove(frame.ThumbnailPath);
  }
  // Only the targets: no temporary or fallback file stays beside them.
  std::vector<std::string> files = FilesIn(Brochures());
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{"1001/sample-02.jpg", "98765/a.b-02.jpg",
                                             "98765/flyer-01.jpg", "98765/shared-01.jpg"}));
  EXPECT_TRUE(FilesIn(settings_.TempPath).empty());
}

TEST_F(FrameTest, WithoutThumbnailOnlyTheFullSizeFileIsWritten) {
  WriteBackground("template01.jpg", 120, 150);
  DataFile(kListing, "b.htm", kPlainData);
  TemplateFrame frame(LayoutNamed("01"), drawing_.context());
  frame.makeThumbnail = false;
  frame.drawTemplate(kListing, "b.htm");
  EXPECT_EQ(frame.ThumbnailPath, "");
  EXPECT_TRUE(IsOrdinaryFile(Brochures() + "98765/b-01.jpg"));
  EXPECT_TRUE(FilesIn(settings_.TempPath).empty());
}

// A failure in the drawing: one handler line, no full-size file, no thumbnail left anywhere.
TEST_F(FrameTest, ARunTimeFailureEndsTheDrawingWithOneLine) {
  WriteBackground("template01.jpg", 120, 150);
  WriteBackground("template02.jpg", 120, 150);
  struct Case {
    std::string_view layout;
    const char* data;
    const char* line;
  } cases[] = {
      {"01",
       "<input type=\"hidden\" name=\"ind1\" value=\"6\">\n"
       "<input type=\"hidden\" name=\"map\" value=\"1\">\n",
       "9:\tSubscript out of range [in drawTemplate]\r\n"},
      {"01", "<input type=\"hidden\" name=\"ind-2\" value=\"1\">\n",
       "9:\tSubscript out of range [in drawTemplate]\r\n"},
      {"01", "<input type=\"hidden\" name=\"map\" value=\"99999999999\">\n",
       "6:\tOverflow [in drawTemplate]\r\n"},
  };
  for (const Case& c : cases) {
    fs::remove(settings_.AppPath + "flyermill.err.log");
    DataFile(kListing, "bad.htm", c.data);
    TemplateFrame frame(LayoutNamed(c.layout), drawing_.context());
    frame.drawTemplate(kListing, "bad.htm");
    EXPECT_EQ(CountOf(Log(), "[in drawTemplate]"), 1u) << Log();
    EXPECT_NE(Log().find(c.line), std::string::npos) << Log();
    EXPECT_EQ(frame.ThumbnailPath, "");
    EXPECT_TRUE(FilesIn(Brochures()).empty());
    EXPECT_TRUE(FilesIn(settings_.TempPath).empty());
  }
}

TEST_F(FrameTest, LargePhotoAndFeatureNumbersAreDrawn) {
  WriteBackground("template01.jpg", 120, 150);
  WriteBackground("template02.jpg", 120, 150);
  for (std::string_view layout : {"01", "02"}) {
    fs::remove(settings_.AppPath + "flyermill.err.log");
    DataFile(kListing, "big.htm",
             "<input type=\"hidden\" name=\"feat10000\" value=\"Pool\">\n"
             "<input type=\"hidden\" name=\"feat4000000000\" value=\"Garden\">\n"
             "<input type=\"hidden\" name=\"ind123456\" value=\"1\">\n"
             "<input type=\"hidden\" name=\"map\" value=\"123456\">\n");
    TemplateFrame frame(LayoutNamed(layout), drawing_.context());
    frame.drawTemplate(kListing, "big.htm");
    EXPECT_EQ(CountOf(Log(), "[in drawTemplate]"), 0u) << Log();
    // The photo reached its box (and, having no file, was logged there).
    EXPECT_NE(Log().find("Image Missing: 98765-123456.jpg"), std::string::npos) << Log();
    EXPECT_NE(frame.ThumbnailPath, "");
  }
}

// A listing photo that is no picture is left out of the brochure, which is made all the same.
TEST_F(FrameTest, ACorruptPhotoIsLeftOutWithOneLine) {
  WriteBackground("template01.jpg", 120, 150);
  WriteText(settings_.WebRoot + "photo/65/98765-1.jpg", "not a picture");
  DataFile(kListing, "b.htm", kPlainData);
  TemplateFrame layout(LayoutNamed("01"), drawing_.context());
  layout.drawTemplate(kListing, "b.htm");
  EXPECT_EQ(CountOf(Log(), "[in drawTemplate]"), 0u) << Log();
  EXPECT_NE(Log().find("481:\tInvalid picture: " + settings_.WebRoot +
                       "photo/65/98765-1.jpg (not a picture of a known format) [listing 98765, "
                       "photo 1]\r\n"),
            std::string::npos)
      << Log();
  EXPECT_TRUE(IsOrdinaryFile(Brochures() + "98765/b-01.jpg"));
  EXPECT_TRUE(IsOrdinaryFile(layout.ThumbnailPath));
}

TEST_F(FrameTest, BackgroundProblemsLeaveNoCanvasAndNoFiles) {
  struct Case {
    const char* bytes;  // nullptr: no file at all
    size_t size;
    const char* line;
  } cases[] = {
      {nullptr, 0, "0:\tImage Missing: .\\template01.jpg\r\n"},
      {"not a picture", 13, "481:\tInvalid picture [in Class_Initialize]\r\n"},
      {"\xFF\xD8\xFF\xE0", 4, "481:\tInvalid picture [in Class_Initialize]\r\n"},
  };
  for (const Case& c : cases) {
    fs::remove(settings_.AppPath + "flyermill.err.log");
    fs::remove(settings_.AppPath + "template01.jpg");
    if (c.bytes) WriteText(settings_.AppPath + "template01.jpg", std::string(c.bytes, c.size));
    DataFile(kListing, "b.htm", kPlainData);
    TemplateFrame layout(LayoutNamed("01"), drawing_.context());
    layout.ThumbnailPath = "";
    layout.drawTemplate(kListing, "b.htm");
    EXPECT_EQ(Log().substr(Log().find('\t') + 1), c.line);
    EXPECT_EQ(layout.ThumbnailPath, "");
    EXPECT_TRUE(FilesIn(Brochures()).empty());
    EXPECT_TRUE(FilesIn(settings_.TempPath).empty());
  }
  fs::remove(settings_.AppPath + "flyermill.err.log");
  TemplateFrame second(LayoutNamed("02"), drawing_.context());
  second.drawTemplate(kListing, "");
  EXPECT_EQ(Log().substr(Log().find('\t') + 1), "0:\tImage Missing: .\\template02.jpg\r\n");
  EXPECT_EQ(second.ThumbnailPath, "");
}

TEST_F(FrameTest, APictureClaimingAbsurdDimensionsIsRefusedBeforeAllocating) {
  // A BMP header for 200000 x 200000 pixels of 24 bits, with no pixel data behind it.
  std::string bmp = "BM";
  auto u32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) bmp.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  };
  auto u16 = [&](uint16_t v) {
    bmp.push_back(static_cast<char>(v & 0xFF));
    bmp.push_back(static_cast<char>(v >> 8));
  };
  u32(54);
  u16(0);
  u16(0);
  u32(54);
  u32(40);
  u32(200000);
  u32(200000);
  u16(1);
  u16(24);
  u32(0);
  u32(0);
  u32(0);
  u32(0);
  u32(0);
  u32(0);
  WriteText(settings_.AppPath + "template02.jpg", bmp);
  TemplateFrame layout(LayoutNamed("02"), drawing_.context());
  layout.drawTemplate(kListing, "");
  EXPECT_EQ(CountOf(Log(), "\r\n"), 1u);
  EXPECT_NE(Log().find("481:\tInvalid picture [in Class_Initialize]"), std::string::npos) << Log();
  EXPECT_EQ(layout.ThumbnailPath, "");
  EXPECT_TRUE(FilesIn(settings_.TempPath).empty());
}

// The full-size JPEG states 300 dots per inch and the thumbnail 50 (both US Letter); with the
// setting on, a PDF of the same name holds the JPEG's bytes, checked by real PDF readers.
TEST_F(FrameTest, PrintSizeAndThePdfBesideTheBrochure) {
  WriteBackground("template01.jpg", 120, 150);
  WriteBackground("template02.jpg", 120, 150);
  DataFile(kListing, "b.htm", kPlainData);
  struct Case {
    std::string_view layout;
    bool pdf;
    std::vector<std::string> files;
  } cases[] = {
      {"01", false, {"98765/b-01.jpg"}},
      {"02", true, {"98765/b-02.jpg", "98765/b-02.pdf"}},
      {"01", true, {"98765/b-01.jpg", "98765/b-01.pdf"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.files.back());
    fs::remove_all(Brochures() + "98765");
    TemplateFrame frame(LayoutNamed(c.layout), drawing_.context());
    frame.writePdf = c.pdf;
    frame.drawTemplate(kListing, "b.htm");
    EXPECT_EQ(CountOf(Log(), "[in drawTemplate]"), 0u) << Log();
    std::vector<std::string> files = FilesIn(Brochures());
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, c.files);
    const std::string jpeg = Brochures() + c.files.front();
    EXPECT_EQ(testing::ReadJpegDensity(jpeg), (testing::JpegDensity{true, 1, 300, 300}));
    EXPECT_EQ(testing::ReadJpegDensity(frame.ThumbnailPath),
              (testing::JpegDensity{true, 1, 50, 50}));
    fs::remove(frame.ThumbnailPath);
    if (!c.pdf) continue;
    const std::string pdf = Brochures() + c.files.back();
    CommandRun check = RunCommand("qpdf --check '" + pdf + "'");
    EXPECT_EQ(check.status, 0) << check.out;
    CommandRun info = RunCommand("pdfinfo '" + pdf + "'");
    EXPECT_NE(info.out.find("612 x 792 pts (letter)"), std::string::npos) << info.out;
    CommandRun list = RunCommand("pdfimages -list '" + pdf + "'");
    EXPECT_TRUE(
        std::regex_search(list.out, std::regex(R"(image\s+120\s+150\s+rgb\s+3\s+8\s+jpeg)")))
        << list.out;
    const std::string out = settings_.TempPath + "extracted";
    ASSERT_EQ(RunCommand("pdfimages -j '" + pdf + "' '" + out + "'").status, 0);
    EXPECT_TRUE(ReadText(out + "-000.jpg") == ReadText(jpeg));
    fs::remove(out + "-000.jpg");
  }
  EXPECT_TRUE(FilesIn(settings_.TempPath).empty());
}

// A PDF that cannot be written ends the drawing as a failed JPEG save does: one line, no new
// brochure, no PDF or temporary file, no thumbnail; the files of an earlier run stay as they were.
TEST_F(FrameTest, AFailedPdfWriteLeavesNoFile) {
  WriteBackground("template01.jpg", 120, 150);
  DataFile(kListing, "b.htm", kPlainData);
  WriteText(Brochures() + "98765/b-01.jpg", "earlier jpeg");
  WriteText(Brochures() + "98765/b-01.pdf", "earlier pdf");
  std::string written;
  const BrochureFiles::PdfWriter pdf_writer = [&](std::string_view jpeg, const std::string& path) {
    written = path;
    WriteText(path, std::string("%PDF-1.4\n") + std::string(jpeg.substr(0, 100)));
    return int32_t{kGdiWin32Error};
  };
  TemplateFrame frame(LayoutNamed("01"), drawing_.context());
  frame.files().pdfWriter = pdf_writer;
  frame.writePdf = true;
  frame.drawTemplate(kListing, "b.htm");
  EXPECT_EQ(written.rfind(Brochures() + ".saving/", 0), 0u) << written;
  EXPECT_NE(Log().find("75:\tPath/File access error [in drawTemplate]"), std::string::npos)
      << Log();
  EXPECT_EQ(CountOf(Log(), "[in drawTemplate]"), 1u) << Log();
  EXPECT_EQ(frame.ThumbnailPath, "");
  std::vector<std::string> files = FilesIn(Brochures());
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{"98765/b-01.jpg", "98765/b-01.pdf"}));
  EXPECT_EQ(ReadText(Brochures() + "98765/b-01.jpg"), "earlier jpeg");
  EXPECT_EQ(ReadText(Brochures() + "98765/b-01.pdf"), "earlier pdf");
  EXPECT_TRUE(FilesIn(settings_.TempPath).empty());
}

// A run killed while saving leaves its claimed files behind. They lie under a hidden folder of
// the brochure folder, which the published alias refuses, and a later save removes those older
// than any save takes, but not a younger one that another run may be writing.
TEST_F(FrameTest, ClaimedFilesAreHiddenAndAKilledRunsAreRemovedByALaterSave) {
  WriteBackground("template01.jpg", 120, 150);
  DataFile(kListing, "b.htm", kPlainData);
  const std::string claims = Brochures() + ".saving/";
  fs::create_directories(claims);
  const auto now = fs::file_time_type::clock::now();
  const struct {
    const char* name;
    std::chrono::seconds age;
    bool kept;
  } left[] = {
      {"1234567.jpg", std::chrono::hours(2), false},      // killed while writing the JPEG
      {"7654321.pdf", std::chrono::seconds(301), false},  // killed while writing the PDF
      {"42.jpg", std::chrono::seconds(0), true},          // another run's, being written
      {"43.jpg", std::chrono::seconds(240), true},
  };
  for (const auto& f : left) {
    WriteText(claims + f.name, std::string(196608, 'x'));
    fs::last_write_time(claims + f.name, now - f.age);
  }
  std::vector<std::string> during;
  const BrochureFiles::PdfWriter pdf_writer = [&](std::string_view, const std::string& path) {
    during = FilesIn(Brochures());
    WriteText(path, "%PDF-1.4\n");
    return int32_t{0};
  };
  TemplateFrame frame(LayoutNamed("01"), drawing_.context());
  frame.files().pdfWriter = pdf_writer;
  frame.writePdf = true;
  frame.drawTemplate(kListing, "b.htm");
  EXPECT_EQ(CountOf(Log(), "[in drawTemplate]"), 0u) << Log();
  // While it was written, the new brochure and its PDF had hidden names only.
  ASSERT_EQ(during.size(), 4u);
  for (const std::string& name : during) EXPECT_EQ(name.rfind(".saving/", 0), 0u) << name;
  for (const auto& f : left) {
    EXPECT_EQ(std::count(during.begin(), during.end(), std::string(".saving/") + f.name),
              f.kept ? 1 : 0)
        << f.name;
  }
  std::vector<std::string> files = FilesIn(Brochures());
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{".saving/42.jpg", ".saving/43.jpg", "98765/b-01.jpg",
                                             "98765/b-01.pdf"}));
}

TEST_F(FrameTest, WriterFailureFallsBackThroughABmp) {
  WriteBackground("template01.jpg", 120, 150);
  DataFile(kListing, "b.htm", kPlainData);
  std::vector<std::string> tried;
  const BrochureFiles::PictureWriter writer = [&](const RgbImage&, const std::string& path,
                                                  int32_t quality) {
    tried.push_back(path + "@" + std::to_string(quality));
    return 1;
  };
  TemplateFrame frame(LayoutNamed("01"), drawing_.context());
  frame.files().pictureWriter = writer;
  frame.drawTemplate(kListing, "b.htm");
  EXPECT_EQ(CountOf(Log(), "[in drawTemplate]"), 0u) << Log();
  ASSERT_EQ(tried.size(), 2u);
  EXPECT_NE(tried[0].find("@95"), std::string::npos);
  EXPECT_EQ(tried[1], frame.ThumbnailPath + "@85");
  EXPECT_EQ(LoadPicture(Brochures() + "98765/b-01.jpg").bitmap.width, 120);
  EXPECT_EQ(LoadPicture(frame.ThumbnailPath).bitmap.width, 20);
  // The fallback BMPs are gone; only the brochure and the thumbnail remain.
  EXPECT_EQ(FilesIn(Brochures()), std::vector<std::string>{"98765/b-01.jpg"});
  EXPECT_EQ(FilesIn(settings_.TempPath).size(), 1u);
}

TEST_F(FrameTest, APictureThatIsNotWholeIsAFailure) {
  WriteBackground("template01.jpg", 120, 150);
  DataFile(kListing, "b.htm", kPlainData);
  // Claims success but leaves a cut-short JPEG: the full-size save fails on its own...
  const BrochureFiles::PictureWriter cut_short = [](const RgbImage&, const std::string& path,
                                                    int32_t) {
    WriteText(path, std::string("\xFF\xD8\xFF\xE0\x00\x10JFIF", 10));
    return 0;
  };
  {
    TemplateFrame frame(LayoutNamed("01"), drawing_.context());
    frame.files().pictureWriter = cut_short;
    frame.drawTemplate(kListing, "b.htm");
    EXPECT_NE(Log().find("75:\tPath/File access error [in drawTemplate]"), std::string::npos)
        << Log();
    EXPECT_EQ(frame.ThumbnailPath, "");
    EXPECT_TRUE(FilesIn(Brochures() + "98765").empty());
    EXPECT_TRUE(FilesIn(settings_.TempPath).empty());
  }
  // ...and so does a thumbnail whose save breaks after its name was claimed.
  fs::remove(settings_.AppPath + "flyermill.err.log");
  const BrochureFiles::PictureWriter empty_thumbnail =
      [](const RgbImage& pic, const std::string& path, int32_t quality) {
        if (quality == 85) {
          WriteText(path, "");
          return 0;
        }
        return WriteJpegFile(pic, path, quality);
      };
  TemplateFrame frame(LayoutNamed("01"), drawing_.context());
  frame.files().pictureWriter = empty_thumbnail;
  frame.drawTemplate(kListing, "b.htm");
  EXPECT_EQ(CountOf(Log(), "[in drawTemplate]"), 1u) << Log();
  EXPECT_EQ(frame.ThumbnailPath, "");
  EXPECT_TRUE(FilesIn(settings_.TempPath).empty());
  // The full-size brochure was written before the thumbnail step and stays.
  EXPECT_TRUE(IsOrdinaryFile(Brochures() + "98765/b-01.jpg"));
}

TEST(PhotoSlots, BoxesFromIndAndMap) {
  BrochureData d;
  d.ind = {{0, 0}, {1, 1}, {3, 2}, {4, -1}, {5, 5}, {20000, 4}};
  d.map = {3, 1, 4, 2, 7, -1, 5, 3, 20000};
  PhotoSlots slots = BuildPhotoSlots(d);
  // Photos with box 0, a negative box or no entry in the ind table stay out.
  EXPECT_EQ(slots, (PhotoSlots{-1, 1, 3, -1, 20000, 5}));
  d.ind = {{1, 6}};
  d.map = {};
  EXPECT_EQ(BuildPhotoSlots(d), (PhotoSlots{-1, -1, -1, -1, -1, -1}));
  d.map = {1};
  EXPECT_THROW(BuildPhotoSlots(d), RunError);
}

TEST(HasParentPart, OnlyWholeDotDotParts) {
  EXPECT_TRUE(HasParentPart(".."));
  EXPECT_TRUE(HasParentPart("../a.htm"));
  EXPECT_TRUE(HasParentPart("a/../b"));
  EXPECT_TRUE(HasParentPart("a\\..\\b"));
  EXPECT_TRUE(HasParentPart("a/.."));
  EXPECT_TRUE(HasParentPart("../VIDURERIVOZ/../x"));
  EXPECT_FALSE(HasParentPart("../VIDURERIVOZ/x.htm"));
  EXPECT_FALSE(HasParentPart("a..b/...htm"));
  EXPECT_FALSE(HasParentPart("x..htm"));
  EXPECT_TRUE(HasParentPart("../vidurerivoz/x.htm"));
}

}  // namespace
}  // namespace fm

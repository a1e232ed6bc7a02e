#include "render/panel_qr.h"

#include <gtest/gtest.h>
#include <png.h>
#include <qrencode.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/files.h"
#include "listing/web_address.h"
#include "render/panel_text_test_util.h"
#include "listing/listing_sheet.h"
#include "render/template_frame.h"
#include "testing/download_test_server.h"
#include "testing/temp_folder.h"
#include "testing/test_files.h"

namespace fm {
namespace {

namespace fs = std::filesystem;
using namespace testing_panels;
using test_http::HttpReply;
using test_http::HttpRequest;
using test_http::MakeReply;
using test_http::TestHttpServer;

constexpr int32_t kListing = 98765;       // prop_id A123, no agent
constexpr int32_t kAgentListing = 24680;  // prop_id B777, activated agent
constexpr int32_t kNoListing = 5555;      // no row: a fallback address and no prop_id

constexpr Colour kModule02 = RGB(15, 71, 115);
constexpr Colour kCaption = RGB(77, 77, 77);
const FontSpec kCaptionFont{"Myriad Pro", 48};

// The texts a standard QR reader (zbarimg) finds in a picture file, one a line.
std::vector<std::string> ReadQrCodesInFile(const std::string& path) {
  std::vector<std::string> codes;
  const std::string command = "zbarimg --raw -q '" + path + "' 2>/dev/null";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return codes;
  std::string out;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
  ::pclose(pipe);
  ForEachLine(out, [&codes](std::string_view line) {
    if (!line.empty()) codes.emplace_back(line);
  });
  return codes;
}

// The same for a page, saved first as the full-size brochure is (JPEG, quality 95).
std::vector<std::string> DecodePage(const RgbImage& image, const std::string& path) {
  BrochureFiles().SavePicture(image, path, 95);
  return ReadQrCodesInFile(path);
}

void WriteExecutable(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
  ::chmod(path.c_str(), 0755);
}

RgbImage Recoloured(RgbImage picture) {
  for (size_t i = 0; i < picture.pixels.size(); i += 3) {
    uint8_t* p = &picture.pixels[i];
    if (p[0] == 0 && p[1] == 0 && p[2] == 0) {
      p[0] = RedOf(kModule02), p[1] = GreenOf(kModule02), p[2] = BlueOf(kModule02);
    }
  }
  return picture;
}

// A white page with `code` copied to (x, y) and the lines drawn.
RgbImage PageWith(const RgbImage& code, int x, int y, const std::vector<TextLine>& lines = {}) {
  Canvas page(ExpectedPage(lines));
  page.BitBlt(x, y, code.width, code.height, code);
  return page.TakeImage();
}

// --- The built-in encoder ---------------------------------------------------------------------

struct EncoderCase {
  std::string data;
  int size;
  std::string read = data;  // what the reader gives back (it reads 8-bit data as ISO-8859-1)
};

class BuiltInQrPictureTest : public ::testing::TestWithParam<EncoderCase> {};

// The picture is a grid of equal whole-pixel squares, as large as fits, centred, black on white,
// and reads back as the data when it lies on a page.
TEST_P(BuiltInQrPictureTest, EqualModulesAsLargeAsFitCentredAndReadable) {
  const EncoderCase& c = GetParam();
  std::optional<RgbImage> picture = BuiltInQrPicture(c.data, c.size);
  ASSERT_TRUE(picture.has_value());
  ASSERT_EQ(picture->width, c.size);
  ASSERT_EQ(picture->height, c.size);
  for (size_t i = 0; i < picture->pixels.size(); i += 3) {
    const uint8_t* p = &picture->pixels[i];
    ASSERT_TRUE((p[0] == 0 || p[0] == 255) && p[0] == p[1] && p[1] == p[2]) << "pixel " << i / 3;
  }

  // The top-left finder pattern's first row is seven dark modules.
  const Box ink = InkBox(*picture);
  ASSERT_FALSE(ink.empty());
  int run = 0;
  while (ink.left + run < c.size && picture->at(ink.left + run, ink.top)[0] == 0) ++run;
  ASSERT_EQ(run % 7, 0) << run;
  const int scale = run / 7;
  const int side = ink.right - ink.left;
  ASSERT_EQ(side, ink.bottom - ink.top);
  ASSERT_EQ(side % scale, 0);
  const int modules = side / scale;
  EXPECT_EQ((modules - 17) % 4, 0) << modules;  // a QR code's side: 21, 25, 29, ...
  EXPECT_EQ(scale, c.size / modules);
  EXPECT_EQ(ink.left, (c.size - side) / 2);
  EXPECT_EQ(ink.top, (c.size - side) / 2);
  for (int my = 0; my < modules; ++my) {
    for (int mx = 0; mx < modules; ++mx) {
      const uint8_t v = picture->at(ink.left + mx * scale, ink.top + my * scale)[0];
      for (int y = 0; y < scale; ++y) {
        for (int x = 0; x < scale; ++x) {
          ASSERT_EQ(picture->at(ink.left + mx * scale + x, ink.top + my * scale + y)[0], v)
              << "module " << mx << "," << my;
        }
      }
    }
  }

  const TempFolder folder("fm_qr_picture");
  const std::string dir = folder.path().substr(0, folder.path().size() - 1);
  Canvas page(c.size + 40, c.size + 40);
  page.BitBlt(20, 20, c.size, c.size, *picture);
  EXPECT_EQ(DecodePage(page.image(), dir + "/page.jpg"), std::vector<std::string>{c.read});
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, BuiltInQrPictureTest,
    ::testing::Values(
        EncoderCase{"http://www.example.com/property/98765.htm", 150},
        EncoderCase{"http://www.example.com/properties/1234-main-st-unit-5-springfield-il-62704"
                    "_98765.htm",
                    150},
        EncoderCase{"http://www.example.com/properties/1234-main-st-unit-5-springfield-il-62704"
                    "_98765.htm",
                    340},
        EncoderCase{"HELLO", 42},   // two pixels a module, nothing left over
        EncoderCase{"HELLO", 45},   // two pixels a module, three left over
        EncoderCase{"HELLO", 168},  // eight pixels a module exactly
        EncoderCase{"caf\xE9", 150, "caf\xC3\xA9"}));

TEST(BuiltInQrPicture, NothingWhenTheCodeCannotBeDrawn) {
  EXPECT_FALSE(BuiltInQrPicture("HELLO", 20).has_value());  // 21 modules, 20 pixels
  EXPECT_FALSE(BuiltInQrPicture("HELLO", 0).has_value());
  EXPECT_FALSE(BuiltInQrPicture(std::string(4000, 'x'), 340).has_value());  // beyond any version
  // 177 modules: fewer than one pixel a module at 150, one at 340.
  EXPECT_FALSE(BuiltInQrPicture(std::string(2900, 'x'), 150).has_value());
  EXPECT_TRUE(BuiltInQrPicture(std::string(2900, 'x'), 340).has_value());
  // One pixel a module still makes a picture, so that a long address is not lost.
  std::optional<RgbImage> tight = BuiltInQrPicture("HELLO", 21);
  ASSERT_TRUE(tight.has_value());
  EXPECT_EQ(InkBox(*tight), (Box{0, 0, 21, 21}));
}

// --- The panel --------------------------------------------------------------------------------

class QrPanelTest : public PanelTest {
 protected:
  void SetUp() override {
    PanelTest::SetUp();
    Settings& s = settings();
    s.TempPath = s.AppPath + "tmp/";
    s.DocPath = s.AppPath + "docs/";
    s.BrochurePath = s.AppPath + "brochures/";
    s.SiteDisplayName = "www.example.com";
    s.QrServiceBase = "";
    fs::create_directories(s.TempPath);
    fs::create_directories(s.BrochurePath);
  }

  std::string Log() { return ReadText(settings().AppPath + "flyermill.err.log"); }

  // The sheet of a listing of the sample catalog as far as the QR code goes: its number, the
  // agent decision (which corner the code stands in) and the public address the code encodes.
  static ListingSheet Sheet(int32_t xlid) {
    ListingSheet sheet;
    sheet.key = xlid;
    if (xlid == kListing) {
      sheet.number = "A123";
      sheet.qr_text =
          "http://www.example.com/properties/123-main-st-springfield-il-62704_98765.htm";
    } else if (xlid == kAgentListing) {
      sheet.number = "B777";
      sheet.shows_agent = true;
      sheet.qr_text =
          "http://www.example.com/properties/55-lake-shore-dr-unit-4b-evanston-il-60201_24680.htm";
    } else {
      sheet.qr_text = "http://www.example.com/property/" + std::to_string(xlid) + ".htm";
    }
    return sheet;
  }
  std::string Scratch(const std::string& name) { return settings().AppPath + name; }

  // The three caption lines of layout 02 as they should stand.
  std::vector<TextLine> Captions(int32_t xlid, const std::string& prop_id, bool agent) {
    std::vector<TextLine> lines;
    int y = 2890;
    for (std::string text : {std::string("Scan here"), "or visit " + settings().SiteDisplayName,
                             "Enter MLS # " + prop_id}) {
      // A caption whose value is missing is left out, and the ones below move up.
      if (text == "Enter MLS # ") continue;
      const Size extent = Measure(kCaptionFont, text);
      lines.push_back({text, kCaptionFont, agent ? 2085 - extent.cx : 440, y, kCaption});
      y += extent.cy;
    }
    return lines;
  }
};

TEST_F(QrPanelTest, Layout01BuiltInCodeInTheTopLeftCornerAndNothingElse) {
  auto frame = Frame("01");
  auto before = CreatePointFont(frame->canvas, 20, "Arial", false, false);
  frame->canvas.SelectObject(before.get());
  frame->canvas.SetTextColor(RGB(1, 2, 3));
  frame->DrawQrCode(Sheet(kListing));

  const RgbImage& page = frame->canvas.image();
  const std::string url = Sheet(kListing).qr_text;
  std::optional<RgbImage> code = BuiltInQrPicture(url, 150);
  ASSERT_TRUE(code.has_value());
  EXPECT_TRUE(page.pixels == PageWith(*code, 0, 0).pixels) << "ink " << InkBox(page);
  const Box ink = InkBox(page);
  EXPECT_TRUE(ink.left >= 0 && ink.top >= 0 && ink.right <= 150 && ink.bottom <= 150) << ink;
  EXPECT_TRUE(HasPixelOf(page, ink, kBlack));
  EXPECT_EQ(DecodePage(page, Scratch("page01.jpg")), std::vector<std::string>{url});
  EXPECT_EQ(frame->canvas.selected_font(), before.get());
  EXPECT_EQ(frame->canvas.GetTextColor(), RGB(1, 2, 3));
  frame->canvas.SelectObject(nullptr);
  EXPECT_TRUE(FilesIn(settings().TempPath).empty());
  EXPECT_EQ(Log(), "");
}

struct Layout02Case {
  int32_t xlid;
  std::string prop_id;
  bool agent;
  int code_left;
};

class QrPanel02Test : public QrPanelTest, public ::testing::WithParamInterface<Layout02Case> {};

// The recoloured code at its corner of the page, the captions beside it, and nothing else.
TEST_P(QrPanel02Test, BuiltInCodeRecolouredAndCaptioned) {
  const Layout02Case& c = GetParam();
  auto frame = Frame("02");
  ASSERT_EQ(Sheet(c.xlid).shows_agent, c.agent);
  auto before = CreatePointFont(frame->canvas, 20, "Arial", false, false);
  frame->canvas.SelectObject(before.get());
  frame->DrawQrCode(Sheet(c.xlid));

  const RgbImage& page = frame->canvas.image();
  const std::string url = Sheet(c.xlid).qr_text;
  std::optional<RgbImage> code = BuiltInQrPicture(url, 340);
  ASSERT_TRUE(code.has_value());
  const std::vector<TextLine> lines = Captions(c.xlid, c.prop_id, c.agent);
  const RgbImage expected = PageWith(Recoloured(*code), c.code_left, 2776, lines);
  EXPECT_TRUE(page.pixels == expected.pixels)
      << "ink " << InkBox(page) << ", expected " << InkBox(expected);
  const Box code_box{c.code_left, 2776, c.code_left + 340, 2776 + 340};
  EXPECT_TRUE(HasPixelOf(page, code_box, kModule02));
  EXPECT_FALSE(HasPixelOf(page, code_box, kBlack));
  // Beside the code, the captions' ink begins at the first line's cell (y 2890) and ends at
  // x 2085 or begins just after x 440.
  const Box captions = c.agent ? InkBox(page, 0, 0, 2100, 3300) : InkBox(page, 389, 0, 2550, 3300);
  EXPECT_GE(captions.top, 2890) << captions;
  EXPECT_LT(captions.top, 2890 + 30) << captions;
  if (c.agent) {
    EXPECT_LE(captions.right, 2085) << captions;
    EXPECT_GT(captions.right, 2085 - 10) << captions;
  } else {
    EXPECT_GE(captions.left, 440) << captions;
    EXPECT_LT(captions.left, 440 + 10) << captions;
  }
  EXPECT_EQ(DecodePage(page, Scratch("page02.jpg")), std::vector<std::string>{url});
  EXPECT_EQ(frame->canvas.selected_font(), before.get());
  EXPECT_EQ(frame->canvas.GetTextColor(), kCaption);
  frame->canvas.SelectObject(nullptr);
  EXPECT_TRUE(FilesIn(settings().TempPath).empty());
  EXPECT_EQ(Log(), "");
}

INSTANTIATE_TEST_SUITE_P(Variants, QrPanel02Test,
                         ::testing::Values(Layout02Case{kListing, "A123", false, 49},
                                           Layout02Case{kAgentListing, "B777", true, 2100},
                                           Layout02Case{kNoListing, "", false, 49}));

// --- The chart service road -------------------------------------------------------------------

// A QR chart service on 127.0.0.1: answers "/chart?chs=WxH&cht=qr&chld=|0&chl=<data>&choe=UTF-8"
// with a W x H grey-scale PNG of the code (level L, no margin, centred in whole-pixel modules),
// dark modules of grey level `dark`.
class ChartService {
 public:
  ChartService() {
    server_.Handle("/chart", [this](const HttpRequest& r) { return Answer(r); });
  }
  std::string base() const { return server_.Url(""); }
  TestHttpServer& server() { return server_; }
  void set_dark(uint8_t dark) { dark_ = dark; }
  std::vector<std::string> queries() {
    std::lock_guard<std::mutex> lock(mu_);
    return queries_;
  }

 private:
  HttpReply Answer(const HttpRequest& r) {
    {
      std::lock_guard<std::mutex> lock(mu_);
      queries_.push_back(r.query);
    }
    int w = 0, h = 0;
    char tail[2] = {0, 0};
    const std::string head = "&cht=qr&chld=|0&chl=", end = "&choe=UTF-8";
    const size_t data_at = r.query.find(head);
    if (std::sscanf(r.query.c_str(), "chs=%dx%d%1c", &w, &h, tail) != 3 || tail[0] != '&' ||
        w != h || w <= 0 || w > 1000 || data_at == std::string::npos ||
        r.query.size() < end.size() ||
        r.query.compare(r.query.size() - end.size(), end.size(), end) != 0) {
      return MakeReply(400, "<html><body>bad chart request</body></html>",
                       {"Content-Type: text/html"});
    }
    const size_t from = data_at + head.size();
    const std::string data = r.query.substr(from, r.query.size() - end.size() - from);
    std::string png = CodePng(data, w);
    if (png.empty()) return MakeReply(400, "no code", {"Content-Type: text/plain"});
    return MakeReply(200, png, {"Content-Type: image/png"});
  }

  std::string CodePng(const std::string& data, int size) const {
    QRcode* code =
        QRcode_encodeData(static_cast<int>(data.size()),
                          reinterpret_cast<const unsigned char*>(data.data()), 0, QR_ECLEVEL_L);
    if (code == nullptr) return "";
    const int modules = code->width;
    const int scale = size / modules;
    const int offset = (size - modules * scale) / 2;
    std::vector<uint8_t> grey(static_cast<size_t>(size) * size, 255);
    for (int y = 0; y < modules * scale; ++y) {
      for (int x = 0; x < modules * scale; ++x) {
        if (code->data[(y / scale) * modules + x / scale] & 1) {
          grey[static_cast<size_t>(offset + y) * size + offset + x] = dark_;
        }
      }
    }
    QRcode_free(code);
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(size);
    image.height = static_cast<png_uint_32>(size);
    image.format = PNG_FORMAT_GRAY;
    png_alloc_size_t bytes = 0;
    if (!png_image_write_to_memory(&image, nullptr, &bytes, 0, grey.data(), 0, nullptr)) return "";
    std::string out(bytes, '\0');
    if (!png_image_write_to_memory(&image, out.data(), &bytes, 0, grey.data(), 0, nullptr)) {
      return "";
    }
    out.resize(bytes);
    return out;
  }

  TestHttpServer server_;
  std::mutex mu_;
  std::vector<std::string> queries_;
  uint8_t dark_ = 0;
};

class QrServiceTest : public QrPanelTest {
 protected:
  static void SetUpTestSuite() { test_http::ClearProxyEnvironment(); }
  void SetUp() override {
    QrPanelTest::SetUp();
    settings().QrServiceBase = service_.base();
    fs::copy_file(PNG2BMP_PATH, Converter());
  }
  void TearDown() override {
    if (hung_pid_ > 0) {
      ::kill(hung_pid_, SIGKILL);
      ::waitpid(hung_pid_, nullptr, 0);
    }
    QrPanelTest::TearDown();
  }

  std::string Converter() { return settings().AppPath + "png2bmp"; }
  // A brochure data file with no features and no photos.
  void DataFile(int32_t xlid) {
    const std::string path = BrochureDataPath(
        settings().DocPath, ReadListingIdentity(drawing().catalog(), xlid), "b.htm");
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path) << "<html><body><form></form></body></html>\r\n";
  }

  ChartService service_;
  pid_t hung_pid_ = 0;
};

// The whole road on both roads: the brochure drawn, saved and read back carries the listing's
// address, the chart service is asked exactly when it is configured and with the panel's
// request, and the temporary folder is left empty.
TEST_F(QrServiceTest, BrochuresCarryTheCode) {
  for (bool use_service : {true, false}) {
    for (std::string_view layout : {"01", "02"}) {
      const bool first = layout == "01";
      SCOPED_TRACE(std::string(use_service ? "service, " : "built-in, ") +
                   (first ? "layout 01" : "layout 02"));
      settings().QrServiceBase = use_service ? service_.base() : "";
      const size_t asked_before = service_.queries().size();
      DataFile(kListing);
      auto frame = Frame(layout);
      frame->makeThumbnail = false;
      frame->drawTemplate(kListing, "b.htm");
      EXPECT_EQ(CountOf(Log(), "[in drawTemplate]"), 0u) << Log();
      const std::string brochure =
          settings().BrochurePath + "98765/b" + (first ? "-01.jpg" : "-02.jpg");
      ASSERT_TRUE(IsOrdinaryFile(brochure));
      const std::string url = PropertyUrl(drawing().catalog(), settings().SiteHost, kListing);
      EXPECT_EQ(ReadQrCodesInFile(brochure), std::vector<std::string>{url});
      const std::vector<std::string> queries = service_.queries();
      if (use_service) {
        ASSERT_EQ(queries.size(), asked_before + 1);
        EXPECT_EQ(queries.back(), std::string(first ? "chs=150x150" : "chs=340x340") +
                                      "&cht=qr&chld=|0&chl=" + url + "&choe=UTF-8");
      } else {
        EXPECT_EQ(queries.size(), asked_before);
      }
      EXPECT_TRUE(FilesIn(settings().TempPath).empty());
      fs::remove(brochure);
    }
  }
}

// Dark modules that are not exactly black keep their colour in layout 02; black ones would not.
TEST_F(QrServiceTest, OnlyExactBlackIsRecoloured) {
  service_.set_dark(1);
  auto frame = Frame("02");
  frame->DrawQrCode(Sheet(kListing));
  const Box code_box{49, 2776, 49 + 340, 2776 + 340};
  EXPECT_TRUE(HasPixelOf(frame->canvas.image(), code_box, RGB(1, 1, 1)));
  EXPECT_FALSE(HasPixelOf(frame->canvas.image(), code_box, kModule02));

  service_.set_dark(0);
  auto frame2 = Frame("02");
  frame2->DrawQrCode(Sheet(kListing));
  EXPECT_TRUE(HasPixelOf(frame2->canvas.image(), code_box, kModule02));
  EXPECT_FALSE(HasPixelOf(frame2->canvas.image(), code_box, kBlack));
  EXPECT_EQ(
      DecodePage(frame2->canvas.image(), Scratch("page.jpg")),
      std::vector<std::string>{Sheet(kListing).qr_text});
  EXPECT_TRUE(FilesIn(settings().TempPath).empty());
}

// No converter in the program folder, or a download that cannot be written: no code, no
// captions, no log line, and no file left behind.
TEST_F(QrServiceTest, QuietlyNoCodeWithoutConverterOrWhenTheDownloadCannotBeWritten) {
  fs::remove(Converter());
  auto frame = Frame("02");
  frame->DrawQrCode(Sheet(kListing));
  EXPECT_TRUE(InkBox(frame->canvas.image()).empty()) << InkBox(frame->canvas.image());
  EXPECT_EQ(service_.queries().size(), 1u);
  EXPECT_TRUE(FilesIn(settings().TempPath).empty());
  EXPECT_EQ(Log(), "");

  // A temporary folder whose names are longer than the file writer accepts.
  fs::copy_file(PNG2BMP_PATH, Converter());
  settings().TempPath =
      settings().AppPath + std::string(120, 'd') + "/" + std::string(120, 'e') + "/";
  fs::create_directories(settings().TempPath);
  auto frame2 = Frame("02");
  frame2->DrawQrCode(Sheet(kListing));
  EXPECT_TRUE(InkBox(frame2->canvas.image()).empty()) << InkBox(frame2->canvas.image());
  EXPECT_EQ(service_.queries().size(), 2u);
  EXPECT_TRUE(FilesIn(settings().TempPath).empty());
  EXPECT_EQ(Log(), "");
}

class QrFaultTest;

struct FaultCase {
  const char* name;
  // Prepares the fault; returns the error number the drawing is expected to end with.
  int32_t (*setup)(QrFaultTest& test);
};

// Each fault ends the drawing through its one handler: one log line, no brochure, no thumbnail,
// and nothing left in the temporary folder.
class QrFaultTest : public QrServiceTest, public ::testing::WithParamInterface<FaultCase> {
 public:
  ChartService& service() { return service_; }
  void set_hung_pid_file(const std::string& path) { hung_pid_file_ = path; }
  using QrServiceTest::Converter;
  using QrServiceTest::drawing;
  using QrServiceTest::settings;

 protected:
  std::string hung_pid_file_;
};

TEST_P(QrFaultTest, EndsTheDrawingCleanly) {
  const int32_t number = GetParam().setup(*this);
  DataFile(kListing);
  auto frame = Frame("01");
  frame->drawTemplate(kListing, "b.htm");
  const std::string log = Log();
  EXPECT_EQ(CountOf(log, "[in drawTemplate]"), 1u) << log;
  EXPECT_NE(log.find("\t" + std::to_string(number) + ":\t"), std::string::npos) << log;
  EXPECT_TRUE(frame->ThumbnailPath.empty());
  EXPECT_TRUE(FilesIn(settings().TempPath).empty());
  EXPECT_FALSE(IsAnyFile(settings().BrochurePath + "98765/b-01.jpg"));

  if (!hung_pid_file_.empty()) {
    // The converter was left running; it is this test's to stop.
    std::string pid_text;
    for (int i = 0; i < 100 && !ReadWholeFile(hung_pid_file_, &pid_text); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    hung_pid_ = static_cast<pid_t>(std::atoi(pid_text.c_str()));
    ASSERT_GT(hung_pid_, 0);
    EXPECT_EQ(::kill(hung_pid_, 0), 0) << "the converter should still be running";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, QrFaultTest,
    ::testing::Values(
        // Nothing listens: an empty file reaches the converter, which makes no BMP.
        FaultCase{"ServiceDown",
                  [](QrFaultTest& f) {
                    f.settings().QrServiceBase =
                        "http://127.0.0.1:" + std::to_string(test_http::UnusedPort());
                    return int32_t{53};
                  }},
        // An error page is no PNG either.
        FaultCase{"ErrorPage",
                  [](QrFaultTest& fixture) {
                    fixture.service().server().Handle("/chart", [](const HttpRequest&) {
                      return MakeReply(500, "<html><body>Server Error</body></html>",
                                       {"Content-Type: text/html"});
                    });
                    return int32_t{53};
                  }},
        // A converter that never ends is waited for only as long as the limit.
        FaultCase{"ConverterHangs",
                  [](QrFaultTest& f) {
                    const std::string pid_file = f.settings().AppPath + "converter.pid";
                    f.set_hung_pid_file(pid_file);
                    WriteExecutable(f.Converter(),
                                    "#!/bin/sh\necho $$ > '" + pid_file + "'\nexec sleep 30\n");
                    f.drawing().context().qrConverterSeconds = 1;
                    return int32_t{53};
                  }},
        // A converter that leaves a broken BMP: the picture fails, and the BMP still goes.
        FaultCase{"BrokenBitmap",
                  [](QrFaultTest& fixture) {
                    WriteExecutable(fixture.Converter(),
                                    "#!/bin/sh\nprintf 'BMbroken' > \"${1%.jpg}.bmp\"\n");
                    return int32_t{481};
                  }}),
    [](const ::testing::TestParamInfo<FaultCase>& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace fm

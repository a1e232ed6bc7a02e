#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/files.h"
#include "base/run_error.h"
#include "codec/image_writer.h"
#include "config/settings.h"
#include "listing/listing_paths.h"
#include "listing/listing_sheet.h"
#include "listing/web_address.h"
#include "render/brochure_data.h"
#include "render/layout_test_util.h"
#include "render/panel_pictures_test_util.h"
#include "render/template_frame.h"
#include "surface/canvas.h"
#include "testing/test_pictures.h"

namespace fm {
namespace pictures_test {
namespace {

constexpr int32_t kListing = 98765;
constexpr int32_t kSampleListing = 1001;  // photos photo/SAMPLE-n.jpg
constexpr int32_t kAgentListing = 24680;   // its agent's photo is agents/jdoe.jpg

const Colour kPhotoColours[] = {RGB(220, 30, 30), RGB(30, 160, 30), RGB(30, 30, 220),
                                RGB(220, 200, 20), RGB(140, 40, 160)};

class PhotosTest : public PictureFolderTest {
 protected:
  // The sheet of a listing of the sample catalog as far as the photos go: its key and number,
  // and where its photos lie under the site's web root.
  ListingSheet Sheet(int32_t xlid) {
    ListingSheet sheet;
    sheet.key = xlid;
    sheet.number = xlid == kSampleListing ? "Sample-1" : xlid == kAgentListing ? "B777" : "A123";
    sheet.photo_path_start = PhotoPathStart(drawing().webRoot().Path(), xlid, sheet.number);
    return sheet;
  }
  void WritePhoto(int32_t xlid, int32_t n, const RgbImage& image) {
    WritePicture(Sheet(xlid).PhotoPath(n), image);
  }
  // A photo file of exactly these bytes.
  void WritePhoto(int32_t xlid, int32_t n, const std::string& bytes) {
    const std::string path = Sheet(xlid).PhotoPath(n);
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
  }
  // Photos 1 to 5 of plain distinct colours, all of one size.
  void WriteFivePhotos(int32_t xlid, int width, int height) {
    for (int n = 1; n <= 5; ++n)
      WritePhoto(xlid, n, PlainPicture(width, height, kPhotoColours[n - 1]));
  }
  static PhotoSlots Slots(std::initializer_list<int32_t> boxes1to5) {
    PhotoSlots slots;
    slots.fill(-1);
    size_t i = 1;
    for (int32_t n : boxes1to5) slots[i++] = n;
    return slots;
  }
  // What a whole drawing needs: the site's folders and pictures, and a brochure data file "b.htm"
  // for `xlid` with 14 features and photos 1 to 5 in boxes 1 to 5.
  void SiteForDrawTemplate(int32_t xlid) {
    WriteSiteForDrawing();
    WriteFivePhotos(xlid, 480, 320);
    std::string data;
    for (int i = 1; i <= 14; ++i) {
      data += "<input type=\"hidden\" name=\"feat" + std::to_string(i) + "\" value=\"Feature " +
              std::to_string(i) + "\">\r\n";
    }
    for (int i = 1; i <= 5; ++i) {
      const std::string n = std::to_string(i);
      data += "<input type=\"hidden\" name=\"ind" + n + "\" value=\"" + n + "\">\r\n";
      data += "<input type=\"hidden\" name=\"map" + n + "\" value=\"" + n + "\">\r\n";
    }
    const std::string path = BrochureDataPath(
        settings().DocPath, ReadListingIdentity(drawing().catalog(), xlid), "b.htm");
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << data;
  }
  static int64_t NonWhiteCount(const RgbImage& image) {
    int64_t n = 0;
    for (size_t i = 0; i < image.pixels.size(); i += 3) {
      if (image.pixels[i] != 255 || image.pixels[i + 1] != 255 || image.pixels[i + 2] != 255) ++n;
    }
    return n;
  }
};

// Each box shows its photo fitted (proportions kept) and centred: the photo's colour fills the
// worked-out rectangle, the letterbox margins keep the background, and nothing lands elsewhere.
TEST_F(PhotosTest, BothLayoutsFitAndCentreEachPhoto) {
  const struct {
    std::string_view layout;
    int photo_width, photo_height;
    Rect box[5];    // the boxes of the layout on a page 2550 wide (a = 795, B = 1900)
    Rect photo[5];  // where each photo must land
  } cases[] = {
      {"01",
       480,
       320,
       {{980, 70, 1750, 800},
        {52, 910, 930, 1870},
        {52, 1900, 847, 2570},
        {877, 1900, 1672, 2570},
        {1703, 1900, 2498, 2570}},
       // Box 1: h = 770 / 480 x 320 = 513.3 -> 513, top 70 + (730 - 513) \ 2 = 178. The row:
       // h = 530 fits 670, top 1900 + 70 = 1970.
       {{980, 178, 1750, 691},
        {52, 1097, 930, 1682},
        {52, 1970, 847, 2500},
        {877, 1970, 1672, 2500},
        {1703, 1970, 2498, 2500}}},
      {"02",
       400,
       300,
       {{49, 190, 1720, 1155},
        {49, 1256, 892, 1824},
        {52, 1945, 847, 2464},
        {877, 1945, 1672, 2464},
        {1703, 1945, 2498, 2464}},
       // Box 1: 1671 wide would be 1253 high, too high for 965; w = 965 / 300 x 400 = 1286.7
       // -> 1287, left 49 + (1671 - 1287) \ 2 = 241. The row: w = 519 / 300 x 400 = 692.
       {{241, 190, 1528, 1155},
        {92, 1256, 849, 1824},
        {103, 1945, 795, 2464},
        {928, 1945, 1620, 2464},
        {1754, 1945, 2446, 2464}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.layout == "01" ? "layout 01" : "layout 02");
    WriteFivePhotos(kListing, c.photo_width, c.photo_height);
    TemplateFrame frame(LayoutNamed(c.layout), drawing().context());
    frame.DrawPhotos(Sheet(kListing), Slots({1, 2, 3, 4, 5}));
    const RgbImage& image = frame.canvas.image();
    int64_t area = 0;
    for (int b = 0; b < 5; ++b) {
      SCOPED_TRACE(b + 1);
      const Rect& p = c.photo[b];
      EXPECT_EQ(InkBox(image, c.box[b]), p);
      const Colour colour = kPhotoColours[b];
      EXPECT_TRUE(Near(PixelOf(image, (p.left + p.right) / 2, (p.top + p.bottom) / 2), colour));
      EXPECT_TRUE(Near(PixelOf(image, p.left, p.top), colour));
      EXPECT_TRUE(Near(PixelOf(image, p.right - 1, p.bottom - 1), colour));
      area += int64_t{p.right - p.left} * (p.bottom - p.top);
    }
    EXPECT_EQ(NonWhiteCount(image), area);
    EXPECT_EQ(ErrorLog(), "");
  }
}

// Fitting, on a box of its own: one to one, wide, tall, and enlarged; never mirrored (the
// photos are red on the left, blue on the right).
TEST_F(PhotosTest, PhotoIsScaledToTouchTwoSidesOfItsBox) {
  constexpr Colour kLeft = RGB(200, 0, 0);
  constexpr Colour kRight = RGB(0, 0, 200);
  const struct {
    const char* name;
    int photo_width, photo_height;
    Rect box;
    Rect expected;
  } cases[] = {
      {"exact size", 200, 150, {100, 100, 300, 250}, {100, 100, 300, 250}},
      {"twice as wide in a square", 400, 200, {100, 100, 300, 300}, {100, 150, 300, 250}},
      {"as wide but taller", 200, 400, {100, 100, 300, 300}, {150, 100, 250, 300}},
      {"smaller, wide", 50, 25, {100, 100, 300, 300}, {100, 150, 300, 250}},
      {"smaller, tall", 20, 40, {100, 100, 400, 300}, {200, 100, 300, 300}},
      {"huge", 1600, 1200, {100, 100, 900, 700}, {100, 100, 900, 700}},
  };
  int32_t n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ++n;
    WritePhoto(kListing, n, PlainPicture(c.photo_width, c.photo_height, kLeft, kRight));
    TemplateFrame frame(LayoutNamed("02"), drawing().context());
    frame.DrawPhoto(Sheet(kListing), n, c.box.left, c.box.top, c.box.right, c.box.bottom);
    const RgbImage& image = frame.canvas.image();
    const Rect& e = c.expected;
    EXPECT_EQ(InkBox(image, WholePage(image)), e);
    EXPECT_TRUE(Near(PixelOf(image, e.left, e.top), kLeft));
    EXPECT_TRUE(Near(PixelOf(image, e.left, e.bottom - 1), kLeft));
    EXPECT_TRUE(Near(PixelOf(image, e.right - 1, e.top), kRight));
    EXPECT_TRUE(Near(PixelOf(image, e.right - 1, e.bottom - 1), kRight));
  }
  EXPECT_EQ(ErrorLog(), "");
}

// Layout 01's medium box ends and the bottom row starts below a long feature list; the debug
// outlines show the boxes' edges.
TEST_F(PhotosTest, Layout01LowerBoxesFollowTheFeatureList) {
  const struct {
    int32_t features_bottom;
    int row_top;
  } cases[] = {{0, 1900},    {1700, 1900}, {1850, 1900}, {1851, 1901},
               {2000, 2050}, {2185, 2235}};  // the row keeps half its height: still drawn
  WriteFivePhotos(kListing, 480, 320);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.features_bottom);
    TemplateFrame frame(LayoutNamed("01"), drawing().context());
    drawing().options().debugMode = true;
    frame.featuresBottom = c.features_bottom;
    frame.DrawPhotos(Sheet(kListing), Slots({-1, 2, 3, 4, 5}));
    const RgbImage& image = frame.canvas.image();
    const int b = c.row_top;
    auto is_black = [](const uint8_t* p) { return p[0] == 0 && p[1] == 0 && p[2] == 0; };
    // Box 2's bottom edge at B - 30, and the top edges of the row's boxes at B.
    EXPECT_EQ(FindPixels(image, Rect{0, b - 30, kPageWidth, b - 29}, is_black),
              (Rect{52, b - 30, 931, b - 29}));
    for (const Rect& box :
         {Rect{52, b, 847, 2570}, Rect{877, b, 1672, 2570}, Rect{1703, b, 2498, 2570}}) {
      EXPECT_EQ(FindPixels(image, Rect{box.left, b, box.right + 1, b + 1}, is_black),
                (Rect{box.left, b, box.right + 1, b + 1}));
      EXPECT_TRUE(Near(PixelOf(image, (box.left + box.right) / 2, (b + 2570) / 2),
                       box.left == 52    ? kPhotoColours[2]
                       : box.left == 877 ? kPhotoColours[3]
                                         : kPhotoColours[4]));
    }
    // Nothing of the row above its top, between box 2 and the row.
    EXPECT_EQ(InkBox(image, Rect{0, b - 29, kPageWidth, b}), Rect{});
  }
}

// A feature list ending below y 2185 squeezes the row below half its height (at 2520 or below to
// no height at all): those boxes show nothing at all (no photo, no outline, no number) and each
// photo is logged as missing, also when its file is there; the others are drawn as usual.
TEST_F(PhotosTest, BoxSqueezedBelowHalfItsHeightDrawsNothing) {
  WriteFivePhotos(kListing, 480, 320);
  for (int32_t features_bottom : {2186, 2400, 2520, 2600, 100000}) {
    SCOPED_TRACE(features_bottom);
    std::filesystem::remove(settings().AppPath + "flyermill.err.log");
    TemplateFrame frame(LayoutNamed("01"), drawing().context());
    drawing().options().debugMode = true;
    frame.featuresBottom = features_bottom;
    frame.DrawPhotos(Sheet(kListing), Slots({1, 2, 3, 4, 5}));
    EXPECT_EQ(
        LoggedMessages(),
        "Image Missing: 98765-3.jpg\nImage Missing: 98765-4.jpg\nImage Missing: 98765-5.jpg\n");
    TemplateFrame upper_only(LayoutNamed("01"), drawing().context());
    drawing().options().debugMode = true;
    upper_only.featuresBottom = features_bottom;
    upper_only.DrawPhotos(Sheet(kListing), Slots({1, 2, -1, -1, -1}));
    EXPECT_EQ(DiffBox(frame.canvas.image(), upper_only.canvas.image()), Rect{});
    // Right of box 2 nothing at all below the upper boxes.
    EXPECT_EQ(InkBox(frame.canvas.image(), Rect{931, 2000, kPageWidth, kPageHeight}), Rect{});
  }
  std::filesystem::remove(settings().AppPath + "flyermill.err.log");
  TemplateFrame frame(LayoutNamed("02"), drawing().context());
  drawing().options().debugMode = true;
  frame.DrawPhoto(Sheet(kListing), 1, 300, 100, 300, 400);  // no width
  frame.DrawPhoto(Sheet(kListing), 1, 300, 100, 100, 400);  // reversed
  frame.DrawPhoto(Sheet(kListing), 1, 100, 400, 300, 100);  // upside down
  EXPECT_EQ(InkBox(frame.canvas.image(), WholePage(frame.canvas.image())), Rect{});
  EXPECT_EQ(ErrorLog(), "");
}

// debugMode: the box outlined with the black pen and the photo number in red at (left + 5,
// top + 5) in the font the canvas holds; black is the text colour afterwards.
TEST_F(PhotosTest, DebugModeOutlinesAndNumbersEachBox) {
  WritePhoto(kListing, 7, PlainPicture(400, 300, kPhotoColours[1]));
  TemplateFrame plain(LayoutNamed("02"), drawing().context());
  plain.DrawPhotos(Sheet(kListing), Slots({-1, 7, -1, -1, -1}));

  TemplateFrame frame(LayoutNamed("02"), drawing().context());
  drawing().options().debugMode = true;
  SelectedFont font(frame.canvas);
  frame.canvas.SetTextColor(RGB(0, 0, 255));
  frame.DrawPhotos(Sheet(kListing), Slots({-1, 7, -1, -1, -1}));
  EXPECT_EQ(frame.canvas.GetTextColor(), kBlack);
  EXPECT_EQ(frame.canvas.selected_font(), font.get());

  Canvas& expected = plain.canvas;
  expected.MoveToEx(49, 1256);
  for (auto [x, y] : {std::pair{892, 1256}, {892, 1824}, {49, 1824}, {49, 1256}}) {
    expected.LineTo(x, y);
  }
  expected.SetTextColor(RGB(255, 0, 0));
  {
    SelectedFont same(expected);
    expected.TextOutA(54, 1261, "7");
  }
  EXPECT_EQ(DiffBox(frame.canvas.image(), expected.image()), Rect{});
  // The number is red ink right at the corner.
  const Rect red = FindPixels(frame.canvas.image(), Rect{49, 1256, 892, 1824},
                              [](const uint8_t* p) { return p[0] > 150 && p[1] < 100; });
  EXPECT_FALSE(red.empty());
  EXPECT_GE(red.left, 54);
  EXPECT_GE(red.top, 1261);
}

// A missing photo: one line naming the listing key and the photo number (also for a sample
// listing, whose files are named otherwise), its box left as the background, no outline; the
// other boxes are still drawn.
TEST_F(PhotosTest, MissingPhotoIsLoggedAndItsBoxLeftEmpty) {
  WritePhoto(kSampleListing, 1, PlainPicture(400, 300, kPhotoColours[0]));
  WritePhoto(kSampleListing, 4, PlainPicture(400, 300, kPhotoColours[3]));
  ASSERT_EQ(Sheet(kSampleListing).PhotoPath(1),
            settings().WebRoot + "photo/SAMPLE-1.jpg");
  TemplateFrame frame(LayoutNamed("02"), drawing().context());
  drawing().options().debugMode = true;
  frame.DrawPhotos(Sheet(kSampleListing), Slots({1, 2, -1, 4, -1}));
  EXPECT_EQ(LoggedMessages(), "Image Missing: 1001-2.jpg\n");
  const RgbImage& image = frame.canvas.image();
  EXPECT_EQ(InkBox(image, Rect{0, 1200, kPageWidth, 1900}), Rect{});
  EXPECT_TRUE(Near(PixelOf(image, 800, 600), kPhotoColours[0]));
  EXPECT_TRUE(Near(PixelOf(image, 1274, 2200), kPhotoColours[3]));
}

// Photo files that are there but are no picture we can draw, each with the reason its log line
// gives. The cut-short photo is large enough to be drawn a band of rows at a time, so part of it
// lands in its box before the decoder finds the cut.
struct BadPhoto {
  const char* name;
  std::string bytes;
  std::string reason;
};
std::vector<BadPhoto> BadPhotos(const std::string& folder) {
  using namespace std::string_literals;
  const std::string photo = MakePhotoJpeg(1600, 1200);
  const std::string huge = WithClaimedSize(photo, 60000, 60000);
  EXPECT_NE(huge, photo);
  cGdiPlus writer;
  EXPECT_EQ(writer.PictureToFile(PlainPicture(40, 30, RGB(0, 0, 200)), folder + "made.png", 90), 0);
  std::string png;
  ReadWholeFile(folder + "made.png", &png);
  return {
      {"cut short part way", photo.substr(0, photo.size() * 3 / 5), "cut short"},
      {"not a JPEG", "<html><body>Not Found</body></html>", "not a picture of a known format"},
      {"a PNG named .jpg", png, "a PNG picture, not JPEG, GIF or BMP"},
      {"absurd dimensions", huge, "dimensions 60000 x 60000 over the limit of 40000000 pixels"},
      {"empty", "", "empty file"},
  };
}

// A photo that cannot be drawn leaves its box exactly as the background had it, even when part
// of it was drawn already; it is logged once, naming the file and why, and the other boxes are
// drawn as usual.
TEST_F(PhotosTest, PhotoThatCannotBeDrawnLeavesItsBoxAsTheBackground) {
  WritePhoto(kListing, 2, PlainPicture(400, 300, kPhotoColours[1]));
  TemplateFrame expected(LayoutNamed("02"), drawing().context());
  expected.DrawPhotos(Sheet(kListing), Slots({-1, 2, -1, -1, -1}));
  ASSERT_EQ(ErrorLog(), "");
  for (const BadPhoto& bad : BadPhotos(settings().AppPath)) {
    SCOPED_TRACE(bad.name);
    std::filesystem::remove(settings().AppPath + "flyermill.err.log");
    const std::string path = Sheet(kListing).PhotoPath(1);
    WritePhoto(kListing, 1, bad.bytes);
    if (bad.reason == "cut short") {
      // The fixture shows the fault: rows of this photo reach the box before the cut is found.
      int rows = 0;
      EXPECT_THROW(LoadPictureRows(
                       path,
                       [](int32_t w, int32_t h) {
                         return PixelSize{w / 2, h / 2};
                       },
                       [](const PictureShape&) {}, [&](const uint8_t*) { ++rows; }),
                   RunError);
      EXPECT_GT(rows, 100);
    }
    TemplateFrame frame(LayoutNamed("02"), drawing().context());
    drawing().options().debugMode = true;  // no outline either, as for a missing photo
    frame.DrawPhotos(Sheet(kListing), Slots({1, -1, -1, -1, -1}));
    drawing().options().debugMode = false;
    frame.DrawPhotos(Sheet(kListing), Slots({-1, 2, -1, -1, -1}));
    EXPECT_EQ(DiffBox(frame.canvas.image(), expected.canvas.image()), Rect{});
    EXPECT_EQ(LoggedMessages(),
              "Invalid picture: " + path + " (" + bad.reason + ") [listing 98765, photo 1]\n");
    EXPECT_NE(ErrorLog().find("\t481:\t"), std::string::npos) << ErrorLog();
  }
}

// Photos stored on their side with an EXIF orientation are drawn upright, and fitted as what
// they are upright: a landscape photo across the box, a portrait one down it.
TEST_F(PhotosTest, PhotoIsDrawnUprightAsItsOrientationSays) {
  const std::string corners = MakeCornersJpeg();  // 96 x 48
  const Rect box{100, 100, 500, 500};
  const Rect landscape{100, 200, 500, 400}, portrait{200, 100, 400, 500};
  int32_t n = 0;
  for (const CornersTurned& t : kCornersTurned) {
    SCOPED_TRACE(testing::Message() << "orientation " << t.orientation);
    ++n;
    WritePhoto(kListing, n, WithExifOrientation(corners, t.orientation, n % 2 == 0));
    TemplateFrame frame(LayoutNamed("02"), drawing().context());
    frame.DrawPhoto(Sheet(kListing), n, box.left, box.top, box.right, box.bottom);
    const RgbImage& image = frame.canvas.image();
    const Rect& fitted = t.portrait ? portrait : landscape;
    EXPECT_EQ(InkBox(image, WholePage(image)), fitted);
    // The corner squares are a sixth of the photo's width: about 66 pixels here.
    EXPECT_EQ(CornerColours(image, fitted.left, fitted.top, fitted.right, fitted.bottom, 30),
              ExpectedCornerColours(t));
  }
  EXPECT_EQ(ErrorLog(), "");
}

// The whole drawing of a sample-like brochure in both layouts: the features set featuresBottom,
// layout 01's lower boxes follow it, and every photo box holds its photo.
TEST_F(PhotosTest, BrochureOfBothLayoutsThroughDrawTemplate) {
  const Settings& s = settings();
  SiteForDrawTemplate(kListing);

  const int h = Measure("Times New Roman", 48, false, "Feature 1").cy;
  for (std::string_view layout : {"01", "02"}) {
    SCOPED_TRACE(layout == "01" ? "layout 01" : "layout 02");
    TemplateFrame frame(LayoutNamed(layout), drawing().context());
    drawing().options().debugMode = true;
    frame.makeThumbnail = false;
    frame.drawTemplate(kListing, "b.htm");
    EXPECT_EQ(ErrorLog().find("[in drawTemplate]"), std::string::npos) << ErrorLog();
    EXPECT_EQ(LoggedMessages().find("Image Missing"), std::string::npos) << ErrorLog();
    const RgbImage& image = frame.canvas.image();
    if (layout == "01") {
      // 14 lines from y 980 end below 1850, so the row starts 50 below them.
      ASSERT_EQ(frame.featuresBottom, 980 + 14 * h);
      const int b = frame.featuresBottom + 50;
      ASSERT_LT(b, 2570);
      EXPECT_EQ(PixelOf(image, 52, b), kBlack);
      EXPECT_EQ(PixelOf(image, 400, b), kBlack);
      EXPECT_EQ(PixelOf(image, 400, b - 30), kBlack);
      EXPECT_TRUE(Near(PixelOf(image, 449, (b + 2570) / 2), kPhotoColours[2]));
      EXPECT_TRUE(Near(PixelOf(image, 1274, (b + 2570) / 2), kPhotoColours[3]));
      EXPECT_TRUE(Near(PixelOf(image, 2100, (b + 2570) / 2), kPhotoColours[4]));
      EXPECT_TRUE(Near(PixelOf(image, 1365, 435), kPhotoColours[0]));
      EXPECT_TRUE(Near(PixelOf(image, 491, (910 + b - 30) / 2), kPhotoColours[1]));
    } else {
      EXPECT_GT(frame.featuresBottom, 1248 + 80);
      EXPECT_TRUE(Near(PixelOf(image, 884, 672), kPhotoColours[0]));
      EXPECT_TRUE(Near(PixelOf(image, 470, 1540), kPhotoColours[1]));
      EXPECT_TRUE(Near(PixelOf(image, 449, 2204), kPhotoColours[2]));
      EXPECT_TRUE(Near(PixelOf(image, 1274, 2204), kPhotoColours[3]));
      EXPECT_TRUE(Near(PixelOf(image, 2100, 2204), kPhotoColours[4]));
      EXPECT_EQ(PixelOf(image, 49, 1256), kBlack);  // box 2's outline
    }
    EXPECT_TRUE(
        IsOrdinaryFile(s.BrochurePath + "98765/b" + (layout == "01" ? "-01.jpg" : "-02.jpg")));
  }
}

// A listing photo and an agent photo that cannot be drawn do not cost the brochure: it is saved
// and its thumbnail made, with one line for each photo in the log.
TEST_F(PhotosTest, BrochureIsMadeWithPhotosThatCannotBeDrawn) {
  Settings& s = settings();
  SiteForDrawTemplate(kAgentListing);
  s.AgentPhotoPath = "agents/";
  std::filesystem::create_directories(s.AppPath + "agents");
  const std::string agent_photo = s.AppPath + "agents/jdoe.jpg";
  for (const BadPhoto& bad : BadPhotos(s.AppPath)) {
    SCOPED_TRACE(bad.name);
    std::filesystem::remove(s.AppPath + "flyermill.err.log");
    WritePhoto(kAgentListing, 3, bad.bytes);
    std::ofstream(agent_photo, std::ios::binary | std::ios::trunc) << bad.bytes;
    TemplateFrame frame(LayoutNamed("02"), drawing().context());
    frame.drawTemplate(kAgentListing, "b.htm");
    const std::string log = LoggedMessages();
    EXPECT_EQ(log.find("[in drawTemplate]"), std::string::npos) << log;
    EXPECT_NE(log.find("Invalid picture: " +
                       Sheet(kAgentListing).PhotoPath(3) +
                       " (" + bad.reason + ") [listing 24680, photo 3]\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("Invalid picture: " + agent_photo + " (" + bad.reason +
                       ") [listing 24680, agent photo]\n"),
              std::string::npos)
        << log;
    const std::string brochure = s.BrochurePath + "24680/b-02.jpg";
    ASSERT_TRUE(IsOrdinaryFile(brochure));
    EXPECT_FALSE(frame.ThumbnailPath.empty());
    EXPECT_TRUE(IsOrdinaryFile(frame.ThumbnailPath));
    // Box 3 (the bottom row's first) shows the background; its neighbour its photo.
    const Picture page = LoadPicture(brochure);
    EXPECT_TRUE(Near(PixelOf(page.bitmap, 449, 2204), kWhite, 6));
    EXPECT_TRUE(Near(PixelOf(page.bitmap, 1274, 2204), kPhotoColours[3], 6));
    std::filesystem::remove(brochure);
    std::filesystem::remove(frame.ThumbnailPath);
  }
}

}  // namespace
}  // namespace pictures_test
}  // namespace fm

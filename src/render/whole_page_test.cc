// Whole brochures of listings as real sites have them (long texts, empty parts, long feature
// lists), drawn on a white page: every text stays inside its layout's room, none reaches the
// page's edge or a photo box.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "config/settings.h"
#include "listing/listing_sheet.h"
#include "render/brochure_data.h"
#include "render/layout.h"
#include "render/layout_test_util.h"
#include "render/panel_pictures_test_util.h"
#include "render/template_frame.h"

namespace fm {
namespace pictures_test {
namespace {

constexpr int32_t kLongListing = 31415;   // the sample's long listing
constexpr int32_t kEmptyListing = 13579;  // many empty columns
constexpr int32_t kExtremeListing = 27182;

// Longer than any room of either layout: every single-line text has to step down or be cut.
const char kExtremeSql[] =
    "INSERT INTO property VALUES (27182, 'E271828182845904523536', '271828', "
    "'Boulevard of the Extraordinarily Long Street Names Nobody Can Remember', 'Boulevard', "
    "'271828 Boulevard of the Extraordinarily Long Street Names Nobody Can Remember', "
    "'Penthouse 4000', 'San Buenaventura de las Misiones del Norte Grande', 'CA', '93001-4521', "
    "987654321987, 0, 120, 99.5, 'T05,T08', 987654, 987654, 98765432, 'SaddlebackValley', 0, 0, "
    "NULL, 'Alexandra-Konstantina Montgomery-Fitzwilliam-Vanderbilt-Castellanos de la Vega', "
    "'(949) 555-0199 extension 20471', '949-555-0198 extension 20472', "
    "'949-555-0197 extension 20473', NULL, NULL);";

class WholePageTest : public PictureFolderTest {
 protected:
  void SetUp() override {
    PictureFolderTest::SetUp();
    catalog_.Sql(kExtremeSql);
    WriteSiteForDrawing();
  }

  // A data file of `count` features, the first ones long, and no photo.
  void WriteData(int32_t xlid, int count) {
    const std::string path = BrochureDataPath(
        settings().DocPath, ReadListingIdentity(drawing().catalog(), xlid), "b.htm");
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary);
    for (int i = 1; i <= count; ++i) {
      const std::string text =
          i <= 2 ? "Gated hilltop estate with panoramic views of the mountains and the canyon"
                 : "Resort-style pool, spa and outdoor kitchen";
      out << "<input type=\"hidden\" name=\"feat" << i << "\" value=\"" << text << "\">\r\n";
    }
  }
};

TEST_F(WholePageTest, EveryTextStaysInsideItsRoom) {
  // The page's edge keeps this much free of ink on every side.
  constexpr int kEdge = 30;
  for (std::string_view layout : {"01", "02"}) {
    for (int32_t xlid : {kLongListing, kExtremeListing, kEmptyListing}) {
      for (int features : {3, 20}) {
        SCOPED_TRACE(testing::Message() << "layout " << (layout == "01" ? "01" : "02")
                                        << ", listing " << xlid << ", " << features << " features");
        std::filesystem::remove(App("flyermill.err.log"));
        WriteData(xlid, features);
        TemplateFrame frame(LayoutNamed(layout), drawing().context());
        frame.makeThumbnail = false;
        frame.drawTemplate(xlid, "b.htm");
        EXPECT_EQ(ErrorLog().find("[in drawTemplate]"), std::string::npos) << ErrorLog();

        const RgbImage& image = frame.canvas.image();
        // Layout 01's QR code is the one picture that stands in a corner.
        const int qr_bottom = layout == "01" ? frame.table().qr.size : 0;
        EXPECT_EQ(InkBox(image, Rect{0, qr_bottom, kEdge, kPageHeight}), Rect{});
        EXPECT_EQ(InkBox(image, Rect{kPageWidth - kEdge, 0, kPageWidth, kPageHeight}), Rect{});
        EXPECT_EQ(InkBox(image, Rect{0, kPageHeight - kEdge, kPageWidth, kPageHeight}), Rect{});

        const PhotoStyle& photos = frame.table().photos;
        const PhotoBoxes boxes = PhotoBoxesOf(photos, kPageWidth, frame.featuresBottom);
        for (size_t box = 1; box < boxes.size(); ++box) {
          const PhotoBox& b = boxes[box];
          if (b.right <= b.left || b.bottom <= b.top) continue;
          EXPECT_EQ(InkBox(image, Rect{b.left, b.top, b.right, b.bottom}), Rect{})
              << "photo box " << box;
        }
      }
    }
  }
}

}  // namespace
}  // namespace pictures_test
}  // namespace fm

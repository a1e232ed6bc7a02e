#include "codec/pdf_writer.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <string>
#include <utility>

#include "base/files.h"
#include "codec/image_writer.h"
#include "gtest/gtest.h"
#include "testing/temp_folder.h"
#include "testing/test_files.h"

namespace fm {
namespace {

bool Exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

// A page in four flat quarters, so that a rendering shows whether the picture covers the page the
// right way up and round.
constexpr uint8_t kQuarters[4][3] = {
    {200, 30, 20}, {20, 160, 40}, {30, 40, 200}, {230, 220, 60}};  // TL, TR, BL, BR

RgbImage QuarterPage(int width, int height) {
  RgbImage image(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const uint8_t* c = kQuarters[(y < height / 2 ? 0 : 2) + (x < width / 2 ? 0 : 1)];
      uint8_t* p = image.at(x, y);
      p[0] = c[0];
      p[1] = c[1];
      p[2] = c[2];
    }
  }
  return image;
}

class PdfWriterTest : public ::testing::Test {
 protected:
  // The full-size brochure's own shape: 2550 x 3300, US Letter at 300 dots per inch.
  void SetUp() override {
    ASSERT_EQ(WriteJpegFile(QuarterPage(2550, 3300), folder_ / "page.jpg", 95, nullptr, 300), 0);
    ASSERT_TRUE(ReadWholeFile(folder_ / "page.jpg", &jpeg_));
  }

  TempFolder folder_{"pdf_writer_test"};
  std::string jpeg_;
};

TEST_F(PdfWriterTest, FrameHeaderOfAJpeg) {
  const std::optional<JpegFrame> frame = ReadJpegFrame(jpeg_);
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->width, 2550);
  EXPECT_EQ(frame->height, 3300);
  EXPECT_EQ(frame->components, 3);
  EXPECT_EQ(frame->precision, 8);
  // Bytes that hold no frame header: another format, a file cut before its frame, a scan first.
  const size_t sof = jpeg_.find("\xFF\xC0");
  ASSERT_NE(sof, std::string::npos);
  for (const std::string& bytes :
       {std::string("GIF89a....."), jpeg_.substr(0, sof + 6), std::string("\xFF\xD8\xFF\xD9", 4),
        std::string("\xFF\xD8\xFF\xDA\x00\x08", 6) + std::string(8, '\0')}) {
    EXPECT_FALSE(ReadJpegFrame(bytes)) << bytes.size();
  }
}

// The file is checked by real PDF readers: qpdf's structure check, poppler's page size, its
// rendering and its image list.
TEST_F(PdfWriterTest, LetterPageHoldsTheJpegAsItIs) {
  const std::string pdf = folder_ / "page.pdf";
  ASSERT_EQ(WriteJpegPagePdf(jpeg_, pdf, 612, 792), 0);

  CommandRun check = RunCommand("qpdf --check '" + pdf + "'");
  EXPECT_EQ(check.status, 0) << check.out;
  EXPECT_NE(check.out.find("No syntax or stream encoding errors"), std::string::npos) << check.out;

  CommandRun info = RunCommand("pdfinfo '" + pdf + "'");
  EXPECT_EQ(info.status, 0) << info.out;
  EXPECT_NE(info.out.find("612 x 792 pts (letter)"), std::string::npos) << info.out;
  EXPECT_TRUE(std::regex_search(info.out, std::regex(R"(Pages:\s+1\n)"))) << info.out;

  // The image as a reader lists it, and its stream extracted unchanged is the JPEG byte for byte.
  CommandRun list = RunCommand("pdfimages -list '" + pdf + "'");
  EXPECT_EQ(list.status, 0) << list.out;
  EXPECT_TRUE(
      std::regex_search(list.out, std::regex(R"(image\s+2550\s+3300\s+rgb\s+3\s+8\s+jpeg)")))
      << list.out;
  CommandRun extract = RunCommand("pdfimages -j '" + pdf + "' '" + (folder_ / "out") + "'");
  ASSERT_EQ(extract.status, 0) << extract.out;
  std::string extracted;
  ASSERT_TRUE(ReadWholeFile(folder_ / "out-000.jpg", &extracted));
  EXPECT_TRUE(extracted == jpeg_) << extracted.size() << " vs " << jpeg_.size();

  // Rendered at 30 dots per inch the page is 8.5 x 11 inches, and each quarter of it shows its
  // colour: the picture fills the page, upright and unmirrored.
  CommandRun render =
      RunCommand("pdftoppm -r 30 -singlefile '" + pdf + "' '" + (folder_ / "r") + "'");
  ASSERT_EQ(render.status, 0) << render.out;
  std::string ppm;
  ASSERT_TRUE(ReadWholeFile(folder_ / "r.ppm", &ppm));
  int width = 0, height = 0, max = 0, used = 0;
  ASSERT_EQ(std::sscanf(ppm.c_str(), "P6 %d %d %d%n", &width, &height, &max, &used), 3);
  EXPECT_EQ(width, 255);
  EXPECT_EQ(height, 330);
  ASSERT_EQ(max, 255);
  const size_t pixels = static_cast<size_t>(used) + 1;
  ASSERT_EQ(ppm.size(), pixels + static_cast<size_t>(width) * height * 3);
  for (int q = 0; q < 4; ++q) {
    SCOPED_TRACE(q);
    // The middle of the quarter, well away from its edges.
    const int x0 = (q % 2) * width / 2 + width / 8, y0 = (q / 2) * height / 2 + height / 8;
    double sum[3] = {0, 0, 0};
    int count = 0;
    for (int y = y0; y < y0 + height / 4; ++y) {
      for (int x = x0; x < x0 + width / 4; ++x, ++count) {
        for (int c = 0; c < 3; ++c) {
          sum[c] += static_cast<unsigned char>(
              ppm[pixels + (static_cast<size_t>(y) * width + x) * 3 + c]);
        }
      }
    }
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(sum[c] / count, kQuarters[q][c], 6.0) << c;
  }
}

TEST_F(PdfWriterTest, FailuresLeaveNoFile) {
  const std::string full = folder_ / "full.pdf";
  ASSERT_EQ(::symlink("/dev/full", full.c_str()), 0);
  struct Case {
    std::string path;
    int32_t status;
  };
  const Case cases[] = {
      {folder_ / "missing/page.pdf", kGdiFileNotFound},
      {full, kGdiWin32Error},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(WriteJpegPagePdf(jpeg_, c.path, 612, 792), c.status);
    EXPECT_FALSE(Exists(c.path));
  }
  // Bytes that are not a usable JPEG, or a page of no size, touch no file at all.
  const std::string earlier = folder_ / "earlier.pdf";
  std::ofstream(earlier) << "earlier";
  for (const auto& [bytes, page_width] :
       {std::pair{std::string("not a picture"), 612}, std::pair{jpeg_, 0}}) {
    EXPECT_EQ(WriteJpegPagePdf(bytes, earlier, page_width, 792), kGdiInvalidParameter);
  }
  std::string text;
  ASSERT_TRUE(ReadWholeFile(earlier, &text));
  EXPECT_EQ(text, "earlier");
}

}  // namespace
}  // namespace fm

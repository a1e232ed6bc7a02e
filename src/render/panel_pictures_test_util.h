// Test support for the picture and photo panels: a program folder with the sample catalog, a
// white page as background, pictures of plain colours written where the panels look for them,
// and pixel checks.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>
#include <string>

#include "base/files.h"
#include "codec/image.h"
#include "codec/picture.h"
#include "config/settings.h"
#include "listing/web_address.h"
#include "render/drawing_test_util.h"
#include "render/template_frame.h"
#include "surface/canvas.h"
#include "surface/draw_helpers.h"
#include "testing/pixel_box.h"
#include "testing/test_catalog.h"

namespace fm {
namespace pictures_test {

// A half-open rectangle of pixels; empty when nothing was found.
using Rect = PixelBox;

// A picture of one colour, or of two halves (left `colour`, right `right_colour`).
inline RgbImage PlainPicture(int width, int height, Colour colour, Colour right_colour) {
  RgbImage image(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const Colour c = x < width / 2 ? colour : right_colour;
      uint8_t* p = image.at(x, y);
      p[0] = RedOf(c), p[1] = GreenOf(c), p[2] = BlueOf(c);
    }
  }
  return image;
}
inline RgbImage PlainPicture(int width, int height, Colour colour) {
  return PlainPicture(width, height, colour, colour);
}

// Colours within `tolerance` per channel (filtering may move a plain colour by a step).
inline bool Near(Colour a, Colour b, int tolerance = 2) {
  return std::abs(RedOf(a) - RedOf(b)) <= tolerance &&
         std::abs(GreenOf(a) - GreenOf(b)) <= tolerance &&
         std::abs(BlueOf(a) - BlueOf(b)) <= tolerance;
}

// The measured extent of `text` in a font made as the panels make theirs.
inline Size Measure(const std::string& face, int points, bool bold, const std::string& text) {
  Canvas scratch(1, 1);
  std::unique_ptr<Font> font = CreatePointFont(scratch, points, face, bold, false);
  scratch.SelectObject(font.get());
  const Size size = scratch.GetTextExtentPoint32A(text);
  scratch.SelectObject(nullptr);
  return size;
}

// Draws `text` in a font on `canvas` in its text colour, as a panel should have drawn it.
inline void DrawText(Canvas& canvas, const std::string& face, int points, bool bold, int x, int y,
                     const std::string& text) {
  std::unique_ptr<Font> font = CreatePointFont(canvas, points, face, bold, false);
  const Font* previous = canvas.SelectObject(font.get());
  canvas.TextOutA(x, y, text);
  canvas.SelectObject(previous);
}

// The box around every pixel where two pictures of one size differ.
inline Rect DiffBox(const RgbImage& a, const RgbImage& b) {
  if (a.width != b.width || a.height != b.height) return Rect{0, 0, 1, 1};
  Rect found{a.width, a.height, 0, 0};
  for (int y = 0; y < a.height; ++y) {
    for (int x = 0; x < a.width; ++x) {
      const uint8_t* p = a.at(x, y);
      const uint8_t* q = b.at(x, y);
      if (p[0] == q[0] && p[1] == q[1] && p[2] == q[2]) continue;
      found.left = std::min(found.left, x), found.right = std::max(found.right, x + 1);
      found.top = std::min(found.top, y), found.bottom = std::max(found.bottom, y + 1);
    }
  }
  return found.empty() ? Rect{} : found;
}

// A program folder (the catalog's) with white page backgrounds for both layouts, the listing
// photos' web root inside it, and the error log beside the program.
class PictureFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    settings().WebRoot = settings().AppPath + "www/";
    std::filesystem::create_directories(settings().WebRoot + "photo");
    // A web root is known by an ordinary file directly inside it.
    std::ofstream(settings().WebRoot + "index.html") << "<html></html>";
    drawing_.Restart();
    ASSERT_EQ(drawing_.webRoot().Path(), settings().WebRoot);
    for (const char* name : {"template01.jpg", "template02.jpg"}) {
      std::filesystem::create_hard_link(WhitePage(), App(name));
    }
  }

  Settings& settings() { return catalog_.settings(); }
  TestDrawing& drawing() { return drawing_; }

  // One white page file for the whole run, linked into each test's folder (a page is 25 MB).
  static const std::string& WhitePage() {
    static const std::string* path = [] {
      auto* p = new std::string(std::filesystem::temp_directory_path() /
                                ("fm-white-page-" + std::to_string(::getpid()) + ".bmp"));
      EXPECT_TRUE(SavePictureAsBmp(RgbImage(kPageWidth, kPageHeight), *p));
      std::atexit([] { std::filesystem::remove(*path); });
      return p;
    }();
    return *path;
  }

  std::string App(const std::string& name) { return settings().AppPath + name; }
  // What a whole drawing needs besides its data and photos: the folders it saves into and the
  // layouts' pictures. Layout 02's heading stands 4 pixels into the medium photo's column; its
  // art starts right of a white margin, as the real one's does.
  void WriteSiteForDrawing() {
    Settings& s = settings();
    s.DocPath = s.AppPath + "docs/";
    s.BrochurePath = s.AppPath + "brochures/";
    s.TempPath = s.AppPath + "tmp/";
    for (const std::string& folder : {s.BrochurePath, s.TempPath}) {
      std::filesystem::create_directories(folder);
    }
    WritePicture(App("features.gif"), PlainPicture(300, 60, RGB(0, 150, 0)));
    WritePicture(App("features02.gif"), PlainPicture(300, 60, kWhite, RGB(0, 150, 0)));
    for (const char* name : {"arrow.gif", "arrow02.gif"}) {
      WritePicture(App(name), PlainPicture(35, 30, RGB(200, 0, 0)));
    }
    WritePicture(App("logo02.jpg"), PlainPicture(200, 100, RGB(180, 0, 180)));
  }
  static void WritePicture(const std::string& path, const RgbImage& image) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    ASSERT_TRUE(SavePictureAsBmp(image, path)) << path;
  }
  std::string ErrorLog() const {
    std::string text;
    ReadWholeFile(catalog_.folder() + "flyermill.err.log", &text);
    return text;
  }
  // The error log's messages, one per line, without date and number.
  std::string LoggedMessages() const {
    std::string out;
    ForEachLine(ErrorLog(), [&](std::string_view line) {
      const size_t tab = line.rfind(":\t");
      out += std::string(tab == std::string_view::npos ? line : line.substr(tab + 2)) + "\n";
    });
    return out;
  }

  TestCatalog catalog_;
  TestDrawing drawing_{catalog_.settings()};
};

// A font made for a test, selected on `canvas`, so that a panel's restoring it can be seen.
class SelectedFont {
 public:
  explicit SelectedFont(Canvas& canvas)
      : canvas_(canvas), font_(CreatePointFont(canvas, 20, "Arial", false, false)) {
    canvas_.SelectObject(font_.get());
  }
  ~SelectedFont() { canvas_.SelectObject(nullptr); }
  const Font* get() const { return font_.get(); }

 private:
  Canvas& canvas_;
  std::unique_ptr<Font> font_;
};

}  // namespace pictures_test
}  // namespace fm

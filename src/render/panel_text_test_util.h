// Test support for the text panels: a program folder with the sample catalog and a plain
// background of the page's size, a frame over it, and pixel checks that compare where a panel's
// ink landed with where the same text, drawn alone at the expected place, puts its ink.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "base/files.h"
#include "codec/image.h"
#include "codec/picture.h"
#include "config/settings.h"
#include "render/drawing_test_util.h"
#include "render/layout_test_util.h"
#include "render/template_frame.h"
#include "surface/canvas.h"
#include "surface/draw_helpers.h"
#include "testing/pixel_box.h"
#include "testing/test_catalog.h"

namespace fm {
namespace testing_panels {

// A half-open rectangle of pixels; empty when nothing was found.
using Box = PixelBox;

// The box around every pixel in [x0, x1) x [y0, y1) that differs from `background`.
inline Box InkBox(const RgbImage& image, int x0, int y0, int x1, int y1,
                  Colour background = kWhite) {
  return fm::InkBox(image, Box{x0, y0, x1, y1}, background);
}

// Whether some pixel of the box has exactly `colour` (a glyph's fully covered pixels do).
inline bool HasPixelOf(const RgbImage& image, const Box& box, Colour colour) {
  for (int y = box.top; y < box.bottom; ++y) {
    for (int x = box.left; x < box.right; ++x) {
      if (SameColour(image.at(x, y), colour)) return true;
    }
  }
  return false;
}

struct FontSpec {
  std::string face;
  int points = 48;
  bool bold = false;
  bool italic = false;
};

// The measured extent of `text` in a font.
inline Size Measure(const FontSpec& f, const std::string& text) {
  Canvas scratch(1, 1);
  std::unique_ptr<Font> font = CreatePointFont(scratch, f.points, f.face, f.bold, f.italic);
  scratch.SelectObject(font.get());
  Size s = scratch.GetTextExtentPoint32A(text);
  scratch.SelectObject(nullptr);
  return s;
}

// One text as a panel should draw it.
struct TextLine {
  std::string text;
  FontSpec font;
  int x = 0;
  int y = 0;
  Colour colour = kBlack;
};

// Draws the lines alone on a page of `background`, as the expected picture.
inline RgbImage ExpectedPage(const std::vector<TextLine>& lines, Colour background = kWhite,
                             int width = kPageWidth, int height = kPageHeight) {
  RgbImage page(width, height);
  for (size_t i = 0; i < page.pixels.size(); i += 3) {
    page.pixels[i] = RedOf(background);
    page.pixels[i + 1] = GreenOf(background);
    page.pixels[i + 2] = BlueOf(background);
  }
  Canvas canvas(std::move(page));
  for (const TextLine& line : lines) {
    std::unique_ptr<Font> font =
        CreatePointFont(canvas, line.font.points, line.font.face, line.font.bold, line.font.italic);
    canvas.SelectObject(font.get());
    canvas.SetTextColor(line.colour);
    canvas.TextOutA(line.x, line.y, line.text);
    canvas.SelectObject(nullptr);
  }
  return canvas.TakeImage();
}

// Each expected line's ink, in the band of its cell height, must lie where the panel's ink lies
// in the same band, and nothing may differ anywhere else on the page.
inline void ExpectLinesDrawn(const RgbImage& actual, const std::vector<TextLine>& lines,
                             Colour background = kWhite) {
  RgbImage expected = ExpectedPage(lines, background, actual.width, actual.height);
  for (const TextLine& line : lines) {
    int cy = Measure(line.font, line.text).cy;
    Box want = InkBox(expected, 0, line.y, actual.width, line.y + cy, background);
    Box got = InkBox(actual, 0, line.y, actual.width, line.y + cy, background);
    EXPECT_EQ(got, want) << "line \"" << line.text << "\" at " << line.x << "," << line.y;
    // The line's own ink (drawn alone on a strip) holds pixels of exactly its colour.
    Canvas strip(actual.width, cy);
    std::unique_ptr<Font> font =
        CreatePointFont(strip, line.font.points, line.font.face, line.font.bold, line.font.italic);
    strip.SelectObject(font.get());
    strip.TextOutA(line.x, 0, line.text);
    strip.SelectObject(nullptr);
    Box own = InkBox(strip.image());
    if (!own.empty()) {
      own.top += line.y, own.bottom += line.y;
      EXPECT_TRUE(HasPixelOf(actual, own, line.colour)) << "colour of \"" << line.text << "\"";
    }
  }
  EXPECT_TRUE(actual.pixels == expected.pixels)
      << "the page differs from the expected lines; whole-page ink " << InkBox(actual, background)
      << ", expected " << InkBox(expected, background);
}

// A program folder with the sample catalog; frames drawn over a plain background.
class PanelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    catalog_ = std::make_unique<TestCatalog>();
    drawing_ = std::make_unique<TestDrawing>(catalog_->settings());
  }
  void TearDown() override {
    drawing_.reset();
    catalog_.reset();
  }

  const TestCatalog& catalog() const { return *catalog_; }
  Settings& settings() { return catalog_->settings(); }
  TestDrawing& drawing() { return *drawing_; }
  std::string ErrorLog() {
    std::string text;
    ReadWholeFile(settings().AppPath + "flyermill.err.log", &text);
    return text;
  }

  // A frame of `layout` over a page of one colour.
  std::unique_ptr<TemplateFrame> Frame(std::string_view layout, Colour background = kWhite) {
    const char* name = layout == "01" ? "template01.jpg" : "template02.jpg";
    RgbImage page(kPageWidth, kPageHeight);
    for (size_t i = 0; i < page.pixels.size(); i += 3) {
      page.pixels[i] = RedOf(background);
      page.pixels[i + 1] = GreenOf(background);
      page.pixels[i + 2] = BlueOf(background);
    }
    EXPECT_TRUE(SavePictureAsBmp(page, settings().AppPath + name));
    auto frame = std::make_unique<TemplateFrame>(LayoutNamed(layout), drawing().context());
    EXPECT_EQ(frame->canvasWidth, kPageWidth);
    return frame;
  }

 private:
  std::unique_ptr<TestCatalog> catalog_;
  std::unique_ptr<TestDrawing> drawing_;
};

}  // namespace testing_panels
}  // namespace fm

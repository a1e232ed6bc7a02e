// The drawing surface: an RGB picture with the state a memory device context carries (selected
// font, text colour, stretch mode, pen position) and the copy, text, line and pixel operations the
// brochure panels use. Coordinates are pixels, origin top-left, y downwards.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "codec/image.h"

namespace fm {

class Font;

struct Size {
  int32_t cx = 0;
  int32_t cy = 0;
};

// Stretch modes, with the numbers a device context uses for them.
enum StretchMode : int {
  BLACKONWHITE = 1,  // the default: pixels merged by a shrink are ANDed, enlarging repeats them
  HALFTONE = 4,      // area averaging when shrinking, bilinear when enlarging
};

// The code that does the horizontal pass of a HALFTONE stretch: the best the processor runs, or,
// for tests that compare them, a chosen one. Every kernel gives the same pixels.
enum class StretchKernel { kBest, kVector, kPairs, kPlain };
void SetStretchKernelForTesting(StretchKernel kernel);

// What GetPixel answers for a point outside the picture.
constexpr Colour CLR_INVALID = 0xFFFFFFFF;

class Canvas {
 public:
  // A white canvas of the given size (sizes below 1 give an empty canvas).
  Canvas(int width, int height);
  // A canvas that draws on the given picture (moved in).
  explicit Canvas(RgbImage image);

  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;
  Canvas(Canvas&&) = default;
  Canvas& operator=(Canvas&&) = default;

  int width() const { return image_.width; }
  int height() const { return image_.height; }
  const RgbImage& image() const { return image_; }
  RgbImage& image() { return image_; }
  // Gives the picture away; the canvas is empty afterwards.
  RgbImage TakeImage();

  // Text colour: starts black; returns the colour that was set before.
  Colour SetTextColor(Colour colour);
  Colour GetTextColor() const { return text_colour_; }

  // Selects `font` and returns the font selected before. A fresh canvas holds DefaultFont().
  // nullptr selects DefaultFont(). The canvas does not own fonts: a font must outlive its
  // selection (select the previous font back before freeing it; see FontScope).
  const Font* SelectObject(const Font* font);
  const Font* selected_font() const { return font_; }

  // Draws Windows-1252 text with the top-left corner of its cell at (x, y), in the selected font
  // and the text colour, anti-aliased; pixels around the glyphs stay untouched (the background
  // mode is always transparent). Control characters are drawn as the font's glyphs for them.
  void TextOutA(int x, int y, std::string_view text);
  // Width (sum of whole-pixel advances) and cell height of the text in the selected font.
  Size GetTextExtentPoint32A(std::string_view text) const;

  // One-to-one copy of src's (0, 0, w, h) to (dx, dy). Parts outside the canvas are clipped;
  // where w or h reaches past src, src's edge pixels repeat; w or h <= 0 draws nothing.
  void BitBlt(int dx, int dy, int w, int h, const RgbImage& src);

  // Returns the previous mode; an unknown mode is ignored and gives 0.
  int SetStretchBltMode(int mode);
  int GetStretchBltMode() const { return stretch_mode_; }
  // Scaled copy of src's (sx, sy, sw, sh) onto (dx, dy, dw, dh) in the current stretch mode.
  // Destination parts outside the canvas are clipped; source parts outside src repeat its edge;
  // any size <= 0 draws nothing (no mirroring).
  void StretchBlt(int dx, int dy, int dw, int dh, const RgbImage& src, int sx, int sy, int sw,
                  int sh);

  // Lines with the one-pixel black pen; LineTo leaves out its end point and moves there.
  void MoveToEx(int x, int y);
  void LineTo(int x, int y);

  // CLR_INVALID outside the canvas. SetPixel outside the canvas does nothing.
  Colour GetPixel(int x, int y) const;
  void SetPixel(int x, int y, Colour colour);

 private:
  RgbImage image_;
  const Font* font_;
  Colour text_colour_ = 0;
  int stretch_mode_ = BLACKONWHITE;
  int pen_x_ = 0;
  int pen_y_ = 0;
};

// A HALFTONE StretchBlt made a band of destination rows at a time, as the source's rows become
// ready: a thumbnail is made while the page it shrinks is being encoded, from rows still in the
// processor's cache instead of a second pass over the whole page. The pixels are StretchBlt's to
// the byte. The target canvas and the source must outlive it and not change while it works.
class RowStretch {
 public:
  RowStretch(Canvas& target, int dx, int dy, int dw, int dh, const RgbImage& src, int sx, int sy,
             int sw, int sh);
  // The same from a source of src_width x src_height pixels that is nowhere whole: its rows are
  // handed to PushRow one at a time, top to bottom (a photo as its decoder gives it).
  RowStretch(Canvas& target, int dx, int dy, int dw, int dh, int src_width, int src_height, int sx,
             int sy, int sw, int sh);
  ~RowStretch();
  RowStretch(const RowStretch&) = delete;
  RowStretch& operator=(const RowStretch&) = delete;

  // Makes, in order, the destination rows not made yet that draw only on source rows above
  // `ready` (the source's rows 0 to ready - 1 are final).
  void Advance(int ready);
  // Makes every row left.
  void Finish();
  // The next row of a source handed over row by row (width * 3 bytes, read during the call);
  // every destination row it completes is made at once.
  void PushRow(const uint8_t* row);
  bool finished() const;

 private:
  struct Job;
  void Start(Canvas& target, int dx, int dy, int dw, int dh, const RgbImage* src, int src_width,
             int src_height, int sx, int sy, int sw, int sh);
  std::unique_ptr<Job> job_;
};

}  // namespace fm

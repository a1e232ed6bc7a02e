// The drawing surface: an RGB picture with the state a memory device context carries (selected
// font, text colour, stretch mode, pen position) and the copy, text, line and pixel operations the
// brochure panels use. Coordinates are pixels, origin top-left, y downwards.
#pragma once

#include <cstdint>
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

  // Draws a text (UTF-8, a stray byte read as Windows-1252; see Font) with the top-left corner of
  // its cell at (x, y), in the selected font and the text colour, anti-aliased; pixels around the
  // glyphs stay untouched (the background mode is always transparent). Characters the font lacks
  // come from its fallback fonts. Control characters are drawn as the font's glyphs for them.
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

}  // namespace fm

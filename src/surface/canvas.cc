/*
 * Holds an RGB picture with its drawing state and carries out the drawing calls on it. Text goes
 * to the selected font and scaled copies to one of two stretch routines, chosen by the mode, while
 * plain copies, lines and pixels are written here. Setters hand back the old value so that a
 * caller can restore it. Plain copies are clipped before they write, and lines rely on SetPixel to
 * ignore points outside.
 */
#include "surface/canvas.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "surface/font.h"
#include "surface/picture_clip.h"
#include "surface/stretch.h"

namespace fm {

Canvas::Canvas(int width, int height)
    : image_(width > 0 && height > 0 ? RgbImage(width, height, 255) : RgbImage()),
      font_(DefaultFont()) {}

Canvas::Canvas(RgbImage image) : image_(std::move(image)), font_(DefaultFont()) {}

RgbImage Canvas::TakeImage() {
  RgbImage out = std::move(image_);
  // Moving from a picture may leave its width and height standing with the pixels gone, and the
  // bounds checks here trust those numbers.
  image_ = RgbImage();
  return out;
}

Colour Canvas::SetTextColor(Colour colour) {
  const Colour previous = text_colour_;
  // Keeps the three colour bytes only: CLR_INVALID, 0xFFFFFFFF, would be stored as white,
  // 0xFFFFFF.
  text_colour_ = colour & 0xFFFFFF;
  return previous;
}

const Font* Canvas::SelectObject(const Font* font) {
  const Font* previous = font_;
  font_ = font != nullptr ? font : DefaultFont();
  return previous;
}

void Canvas::TextOutA(int x, int y, std::string_view text) {
  font_->Draw(image_, x, y, text, text_colour_);
}

Size Canvas::GetTextExtentPoint32A(std::string_view text) const {
  return Size{font_->TextWidth(text), font_->cell_height()};
}

void Canvas::BitBlt(int dx, int dy, int w, int h, const RgbImage& src) {
  if (w <= 0 || h <= 0 || src.empty() || image_.empty()) return;
  // Rows are written while others are still to be read, so an overlapping copy would pick up its
  // own output. The copy has another address, so the call nests only once.
  if (&src == &image_) {  // copying a canvas onto itself reads the picture as it was
    const RgbImage copy = src;
    BitBlt(dx, dy, w, h, copy);
    return;
  }
  const Clip clip = ClipToPicture(image_, dx, dy, w, h);
  if (clip.empty()) return;
  const auto [x0, y0, x1, y1] = clip;
  // Columns [x0, xc) come straight from the source; the rest repeat its last column.
  const int xc = static_cast<int>(std::min<int64_t>(x1, int64_t{dx} + src.width));
  for (int y = y0; y < y1; ++y) {
    // Rows past the source's end reuse its last one: a source of height 1 drawn 3 high reads row 0
    // each time.
    const int sy = std::min(y - dy, src.height - 1);
    uint8_t* out = image_.at(x0, y);
    // With dx = -5 and a source 3 wide, xc is -2 and x0 is 0: nothing is copied straight, and the
    // edge fill starts at x0.
    if (xc > x0) {
      std::memcpy(out, src.at(x0 - dx, sy), static_cast<size_t>(xc - x0) * 3);
      out += static_cast<size_t>(xc - x0) * 3;
    }
    const uint8_t* edge = src.at(src.width - 1, sy);
    for (int x = std::max(xc, x0); x < x1; ++x, out += 3) std::memcpy(out, edge, 3);
  }
}

int Canvas::SetStretchBltMode(int mode) {
  if (mode != BLACKONWHITE && mode != HALFTONE) return 0;
  const int previous = stretch_mode_;
  stretch_mode_ = mode;
  return previous;
}

void Canvas::StretchBlt(int dx, int dy, int dw, int dh, const RgbImage& src, int sx, int sy, int sw,
                        int sh) {
  if (stretch_mode_ == HALFTONE) {
    RowStretch(image_, dx, dy, dw, dh, src, sx, sy, sw, sh).Finish();
    return;
  }
  StretchBlackOnWhite(image_, dx, dy, dw, dh, src, sx, sy, sw, sh);
}

void Canvas::MoveToEx(int x, int y) {
  pen_x_ = x;
  pen_y_ = y;
}

void Canvas::LineTo(int x, int y) {
  // 64 bits keep the differences and the doubled error below from overflowing for ends far apart.
  int64_t cx = pen_x_, cy = pen_y_;
  const int64_t ex = x, ey = y;
  // The pen moves before the early return, so a line that draws nothing still sets the start of
  // the next.
  pen_x_ = x;
  pen_y_ = y;
  // A line wholly beside the canvas draws nothing; skip its walk.
  if ((cx < 0 && ex < 0) || (cy < 0 && ey < 0) || (cx >= image_.width && ex >= image_.width) ||
      (cy >= image_.height && ey >= image_.height)) {
    return;
  }
  // Bresenham's walk. From (0, 0) to (3, 1), ddx is 3, ddy -1 and err 2; it draws (0, 0), (1, 0)
  // and (2, 1), then stops at (3, 1).
  const int64_t ddx = std::llabs(ex - cx), ddy = -std::llabs(ey - cy);
  const int64_t step_x = cx < ex ? 1 : -1, step_y = cy < ey ? 1 : -1;
  int64_t err = ddx + ddy;
  while (cx != ex || cy != ey) {  // the end point is left out
    SetPixel(static_cast<int>(cx), static_cast<int>(cy), 0);
    // Taken once, before either step, so both tests judge the same error and a diagonal move can
    // change x and y together.
    const int64_t e2 = 2 * err;
    if (e2 >= ddy) {
      err += ddy;
      cx += step_x;
    }
    if (e2 <= ddx) {
      err += ddx;
      cy += step_y;
    }
  }
}

Colour Canvas::GetPixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= image_.width || y >= image_.height) return CLR_INVALID;
  const uint8_t* p = image_.at(x, y);
  return RGB(p[0], p[1], p[2]);
}

void Canvas::SetPixel(int x, int y, Colour colour) {
  if (x < 0 || y < 0 || x >= image_.width || y >= image_.height) return;
  uint8_t* p = image_.at(x, y);
  p[0] = RedOf(colour);
  p[1] = GreenOf(colour);
  p[2] = BlueOf(colour);
}

}  // namespace fm

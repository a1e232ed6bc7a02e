/*
 * Converts units and sizes, and measures, wraps and fits text for drawing on a canvas. Font
 * heights come from MulDiv through CreatePointFont, which FitFontToWidth calls once for each size
 * it tries. DrawWrappedText creates no font: it measures and draws in whatever font the canvas has
 * selected, so the caller selects one first.
 */
#include "render/draw_helpers.h"

#include <cstdlib>
#include <limits>

#include "base/numeric.h"
#include "base/text.h"

namespace fm {

int32_t HimetricToPixels(int32_t himetric) {
  return static_cast<int32_t>(RoundHalfEven(himetric / HimetricPerPixel));
}

// Computes a * b / c through a 64-bit product, rounding halves away from zero: -5 * 1 / 2 becomes
// (5 + 1) / 2 = 3, then -3. A zero divisor or a quotient too large gives -1.
int32_t MulDiv(int32_t a, int32_t b, int32_t c) {
  if (c == 0) return -1;
  const int64_t product = int64_t{a} * b;
  const bool negative = (product < 0) != (c < 0);
  const uint64_t magnitude = static_cast<uint64_t>(std::llabs(product));
  const uint64_t divisor = static_cast<uint64_t>(std::llabs(int64_t{c}));
  const uint64_t q = (magnitude + divisor / 2) / divisor;
  if (q > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) return -1;
  return negative ? -static_cast<int32_t>(q) : static_cast<int32_t>(q);
}

std::unique_ptr<Font> CreatePointFont(Canvas& canvas, int32_t points, const std::string& face,
                                      bool bold, bool italic) {
  // A negative height asks for the character (em) height, not the cell height.
  const int32_t height = -MulDiv(points, kLogPixelsY, 72);
  return Font::Create(face, height, bold ? 700 : 400, italic);
}

std::optional<Picture> PictureFromBitmap(RgbImage bitmap) {
  if (bitmap.empty()) return std::nullopt;
  return MakePicture(std::move(bitmap));
}

std::string StripExtension(std::string_view path) {
  const size_t dot = path.rfind('.');
  return std::string(dot == std::string_view::npos ? path : path.substr(0, dot));
}

// Returns the y below the last line drawn, or y unchanged for blank text.
int32_t DrawWrappedText(Canvas& canvas, std::string_view text, double first_x, double next_x,
                        double right_edge, int32_t y) {
  std::string s = Trim(text);
  for (int line = 0; !s.empty(); ++line) {
    const double x = line == 0 ? first_x : next_x;
    const int draw_x = static_cast<int>(RoundHalfEven(x));
    const double limit = RoundHalfEven(right_edge - x);
    std::string rest;
    Size extent = canvas.GetTextExtentPoint32A(s);
    // One character always fits: a glyph wider than the room gets a line of its own.
    while (extent.cx > limit && s.size() > 1) {
      const size_t space = s.rfind(' ');
      if (space != std::string::npos) {
        // Words leave from the end and go in front of rest, which keeps their order: if only "big
        // red" of "big red barn" fits, rest holds " barn" for the next line.
        rest.insert(0, s, space, std::string::npos);
        s.resize(space + 1);
      } else {
        rest.insert(rest.begin(), s.back());
        s.pop_back();
      }
      s = Trim(s);
      extent = canvas.GetTextExtentPoint32A(s);
    }
    canvas.TextOutA(draw_x, y, s);
    y += extent.cy;
    s = Trim(rest);
  }
  return y;
}

// The returned font stays selected on the canvas; the caller puts `previous` back before freeing
// it. At the smallest size the width may still exceed the limit.
FittedFont FitFontToWidth(Canvas& canvas, std::string_view text, int32_t start_size,
                          const std::string& face, bool bold, int32_t limit) {
  for (int32_t size = start_size;; size -= 2) {
    FittedFont fitted;
    fitted.font = CreatePointFont(canvas, size, face, bold, false);
    fitted.previous = canvas.SelectObject(fitted.font.get());
    const Size extent = canvas.GetTextExtentPoint32A(text);
    fitted.width = extent.cx;
    fitted.height = extent.cy;
    // Never below the floor, so a text that fits no size still ends the search.
    if (extent.cx <= limit || size - 2 < kMinFitPoints) return fitted;
    // Deselects the rejected font before `fitted` goes out of scope, since the canvas keeps only a
    // pointer.
    canvas.SelectObject(fitted.previous);
  }
}

}  // namespace fm

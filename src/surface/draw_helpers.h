// Small drawing procedures that every brochure panel uses: fonts by point size, pictures from
// bitmaps, picture sizes in pixels, text placement, wrapping and shrink-to-fit, and a guard that
// puts the previous font back on every way out of a panel.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "codec/picture.h"
#include "surface/canvas.h"
#include "surface/font.h"

namespace fm {

// HIMETRIC units per pixel as the layout code counts them (not exactly 2540 / 96).
constexpr double HimetricPerPixel = 26.45454545455;
// A HIMETRIC size in pixels: divided by HimetricPerPixel, rounded half to even.
int32_t HimetricToPixels(int32_t himetric);

// a * b / c rounded to nearest (halves away from zero); -1 when c is 0.
int32_t MulDiv(int32_t a, int32_t b, int32_t c);
// The screen's vertical resolution, dots per inch.
constexpr int32_t kLogPixelsY = 96;

// A font of `points` points on the canvas: em height MulDiv(points, 96, 72) pixels, weight 700
// when bold else 400. Not selected; the caller selects it.
std::unique_ptr<Font> CreatePointFont(Canvas& canvas, int32_t points, const std::string& face,
                                      bool bold, bool italic);

// Wraps a bitmap into a picture that owns it; an empty bitmap (no handle) gives no picture.
std::optional<Picture> PictureFromBitmap(RgbImage bitmap);

// Placement arithmetic; every halving truncates toward zero.
inline int32_t CentredX(int32_t canvas_width, int32_t cx) { return canvas_width / 2 - cx / 2; }
inline int32_t CentredInColumnX(int32_t left, int32_t column_width, int32_t cx) {
  return (column_width - cx) / 2 + left;
}
// Centred between two edges; for a room even about the page's middle, the same x as CentredX.
inline int32_t CentredInRoomX(int32_t left, int32_t right, int32_t cx) {
  return (left + right) / 2 - cx / 2;
}
inline int32_t RightAlignedX(int32_t right_edge, int32_t cx) { return right_edge - cx; }

// Draws `text` in the selected font and colour as lines that fit between x and right_edge (the
// first line starts at first_x, later ones at next_x), breaking at the last space that makes a
// line fit, or between characters inside a word too long for a line. Returns the y below the
// last line; y unchanged for an empty or all-space text. A single character wider than the room
// goes on a line of its own, so the loop always ends.
int32_t DrawWrappedText(Canvas& canvas, std::string_view text, double first_x, double next_x,
                        double right_edge, int32_t y);

// The y below the last line DrawWrappedText would draw, drawing nothing; once that y passes
// `stop_below` the measuring stops and returns a y below it.
int32_t MeasureWrappedText(Canvas& canvas, std::string_view text, double first_x, double next_x,
                           double right_edge, int32_t y, int32_t stop_below);

// Smallest size FitFontToWidth goes down to.
constexpr int32_t kMinFitPoints = 6;

struct FittedFont {
  std::unique_ptr<Font> font;      // selected in the canvas; the caller owns it
  const Font* previous = nullptr;  // the font selected before the call
  int32_t width = 0;               // the text's measured extent in `font`
  int32_t height = 0;
  int32_t points = 0;  // the size of `font`
};

// Selects the largest font of `face`, from start_size down in steps of 2 points, for which
// `fits` (asked with that font selected) is true; stops at floor_points (or start_size, if
// smaller) with that font selected whatever `fits` says. width and height are left 0.
FittedFont FitFont(Canvas& canvas, int32_t start_size, const std::string& face, bool bold,
                   bool italic, int32_t floor_points, const std::function<bool()>& fits);

// Selects the largest font of `face`, from start_size down in steps of 2 points, in which `text`
// is at most `limit` pixels wide; stops at floor_points (or start_size, if smaller) with that
// font selected even when it does not fit.
FittedFont FitFontToWidth(Canvas& canvas, std::string_view text, int32_t start_size,
                          const std::string& face, bool bold, int32_t limit, bool italic = false,
                          int32_t floor_points = kMinFitPoints);

// Remembers the canvas's selected font; on destruction selects it back, then frees the fonts
// handed to it. Declare it at the top of a panel so the font comes back on every way out,
// a RunError included.
class FontScope {
 public:
  explicit FontScope(Canvas& canvas) : canvas_(canvas), previous_(canvas.selected_font()) {}
  ~FontScope() { canvas_.SelectObject(previous_); }
  FontScope(const FontScope&) = delete;
  FontScope& operator=(const FontScope&) = delete;

  // Takes ownership of `font` (freed when the scope ends, after the previous font is back).
  const Font* Adopt(std::unique_ptr<Font> font) {
    fonts_.push_back(std::move(font));
    return fonts_.back().get();
  }
  // Adopts `font` and selects it.
  const Font* Select(std::unique_ptr<Font> font) {
    const Font* f = Adopt(std::move(font));
    canvas_.SelectObject(f);
    return f;
  }
  const Font* previous() const { return previous_; }

 private:
  Canvas& canvas_;
  const Font* previous_;
  std::vector<std::unique_ptr<Font>> fonts_;  // destroyed after the destructor's body
};

// One line of text as a layout writes it: face, size and style.
struct LineFont {
  const char* face;
  int32_t points;
  bool bold = false;
  bool italic = false;
};

// A one-line text too wide for its room is drawn smaller, down to this share (per cent) of its
// layout's size, and only below that cut short with "...": smaller print would no longer read
// on the printed page.
constexpr int32_t kLineFloorPercent = 60;
// The smallest size of a line of `points`: kLineFloorPercent of it, rounded up.
int32_t LineFloorPoints(int32_t points);

// What a shortened line is logged as: the listing and the name of the text ("city").
struct LineLabel {
  int32_t xlid;
  const char* what;
};

struct FittedLine {
  std::string text;    // as drawn: the whole text, or its start ended with "..."
  int32_t points = 0;  // the size chosen
  int32_t width = 0;   // the drawn text's extent
  int32_t height = 0;
  bool shortened = false;
};

// The start of `text` (whole characters) with "..." after it that is at most `limit` pixels wide
// in the selected font; "..." alone when no character fits, "" when not even that does.
std::string ShortenToWidth(const Canvas& canvas, std::string_view text, int32_t limit);

// Writes the error-log line of a text that had to be shortened to `drawn` (its first `kept`
// characters of it, then "...") at `points` in a room `room` pixels wide.
void LogShortenedLine(const LineLabel& label, std::string_view text, std::string_view drawn,
                      size_t kept, int32_t points, int32_t room);

// Fits one line of text to a room `room` pixels wide: the layout's size when the text fits, else
// the largest size (steps of 2 points, as FitFontToWidth) down to LineFloorPoints at which it
// fits, else the floor size with the text cut by ShortenToWidth. The chosen font is handed to
// `fonts` and left selected. A text that fits is measured and drawn exactly as without fitting. A
// shortened text writes one error-log line naming the listing, the text and how many of its
// characters were drawn.
FittedLine FitLineToWidth(Canvas& canvas, FontScope& fonts, std::string_view text,
                          const LineFont& font, int32_t room, const LineLabel& label);

}  // namespace fm

#include "surface/draw_helpers.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

#include "base/numeric.h"
#include "base/text.h"
#include "config/error_log.h"

namespace fm {

int32_t HimetricToPixels(int32_t himetric) {
  return static_cast<int32_t>(RoundHalfEven(himetric / HimetricPerPixel));
}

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

namespace {

// The length of the first line of `line` (no blank at either end) within `limit`: the whole
// line; else the longest part that ends a word; else the longest part of the first word; at
// least one character. A text's width only grows as characters are added, so the longest part
// that fits is found by doubling and halving: a line costs time in proportion to what is drawn,
// not to all the text that is left (a data file may hold a feature of megabytes).
size_t FittingLength(const Canvas& canvas, std::string_view line, double limit) {
  if (line.empty() || CharacterPrefix(line, 1) == line.size()) return line.size();
  auto fits = [&](size_t n) { return canvas.GetTextExtentPoint32A(line.substr(0, n)).cx <= limit; };
  size_t too_wide = 64;
  while (too_wide < line.size() && fits(too_wide)) too_wide *= 2;
  if (too_wide >= line.size()) {
    if (fits(line.size())) return line.size();
    too_wide = line.size();
  }
  std::vector<size_t> word_ends;
  for (size_t i = 1; i < too_wide; ++i) {
    if (line[i] == ' ' && line[i - 1] != ' ') word_ends.push_back(i);
  }
  size_t lo = 0, hi = word_ends.size();
  while (lo < hi) {
    const size_t mid = lo + (hi - lo) / 2;
    if (fits(word_ends[mid])) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  if (lo > 0) return word_ends[lo - 1];
  // Word ends below too_wide are all tried; inside the first word, any start of whole
  // characters below both, and at least the first character.
  const size_t word = std::min(line.substr(0, too_wide).find(' '), too_wide);
  std::vector<size_t> ends;  // where each character of the first word ends
  for (size_t i = 0; i < word;) {
    char32_t cp = 0;
    i += NextCharacter(line, i, &cp);
    if (i < word) ends.push_back(i);
  }
  lo = 0, hi = ends.size();
  while (lo < hi) {
    const size_t mid = lo + (hi - lo) / 2;
    if (fits(ends[mid])) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return lo > 0 ? ends[lo - 1] : CharacterPrefix(line, 1);
}

// Breaking at the last blank of a run drops the run's other blanks, so the text after the first
// line keeps one blank of each run.
std::string OneBlankPerRun(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == ' ' && i + 1 < text.size() && text[i + 1] == ' ') continue;
    out += text[i];
  }
  return out;
}

// Lays `text` out as DrawWrappedText does, drawing it only when `draw` is set; stops once a line
// would end below `stop_below`, so measuring a long text costs no more than what fits.
int32_t WrapText(Canvas& canvas, std::string_view text, double first_x, double next_x,
                 double right_edge, int32_t y, bool draw, int64_t stop_below) {
  const std::string first = Trim(text);
  std::string later;
  std::string_view s = first;
  for (int line = 0; !s.empty(); ++line) {
    const double x = line == 0 ? first_x : next_x;
    const int draw_x = static_cast<int>(RoundHalfEven(x));
    const double limit = RoundHalfEven(right_edge - x);
    const size_t n = FittingLength(canvas, s, limit);
    const std::string_view drawn = s.substr(0, n);
    if (draw) canvas.TextOutA(draw_x, y, drawn);
    y += canvas.GetTextExtentPoint32A(drawn).cy;
    if (y > stop_below) return y;
    if (line == 0) {
      later = Trim(OneBlankPerRun(s.substr(n)));
      s = later;
    } else {
      s.remove_prefix(n);
      while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    }
  }
  return y;
}

}  // namespace

int32_t DrawWrappedText(Canvas& canvas, std::string_view text, double first_x, double next_x,
                        double right_edge, int32_t y) {
  return WrapText(canvas, text, first_x, next_x, right_edge, y, true,
                  std::numeric_limits<int64_t>::max());
}

int32_t MeasureWrappedText(Canvas& canvas, std::string_view text, double first_x, double next_x,
                           double right_edge, int32_t y, int32_t stop_below) {
  return WrapText(canvas, text, first_x, next_x, right_edge, y, false, stop_below);
}

FittedFont FitFont(Canvas& canvas, int32_t start_size, const std::string& face, bool bold,
                   bool italic, int32_t floor_points, const std::function<bool()>& fits) {
  for (int32_t size = start_size;; size -= 2) {
    FittedFont fitted;
    fitted.font = CreatePointFont(canvas, size, face, bold, italic);
    fitted.points = size;
    fitted.previous = canvas.SelectObject(fitted.font.get());
    // Never below the floor, so a text that fits no size still ends the search.
    if (fits() || size - 2 < floor_points) return fitted;
    canvas.SelectObject(fitted.previous);
  }
}

FittedFont FitFontToWidth(Canvas& canvas, std::string_view text, int32_t start_size,
                          const std::string& face, bool bold, int32_t limit, bool italic,
                          int32_t floor_points) {
  Size extent;
  FittedFont fitted = FitFont(canvas, start_size, face, bold, italic, floor_points, [&] {
    extent = canvas.GetTextExtentPoint32A(text);
    return extent.cx <= limit;
  });
  fitted.width = extent.cx;
  fitted.height = extent.cy;
  return fitted;
}

int32_t LineFloorPoints(int32_t points) { return (points * kLineFloorPercent + 99) / 100; }

std::string ShortenToWidth(const Canvas& canvas, std::string_view text, int32_t limit) {
  static constexpr char kEllipsis[] = "...";
  // Blanks before the dots would only push them away from the last word.
  auto with_dots = [&](size_t n) { return RTrim(text.substr(0, n)) + kEllipsis; };
  auto fits = [&](size_t n) { return canvas.GetTextExtentPoint32A(with_dots(n)).cx <= limit; };
  if (!fits(0)) return "";
  // Widths only grow as characters are added: the longest start of whole characters that fits,
  // by halving.
  std::vector<size_t> ends;  // where each character ends
  for (size_t i = 0; i < text.size();) {
    char32_t cp = 0;
    i += NextCharacter(text, i, &cp);
    ends.push_back(i);
  }
  size_t lo = 0, hi = ends.size();  // characters kept
  while (lo < hi) {
    const size_t mid = lo + (hi - lo + 1) / 2;
    if (fits(ends[mid - 1])) {
      lo = mid;
    } else {
      hi = mid - 1;
    }
  }
  return with_dots(lo == 0 ? 0 : ends[lo - 1]);
}

void LogShortenedLine(const LineLabel& label, std::string_view text, std::string_view drawn,
                      size_t kept, int32_t points, int32_t room) {
  // The log names the text (its first 200 characters) and how much of it the page shows.
  constexpr size_t kLoggedChars = 200;
  const size_t named_bytes = CharacterPrefix(text, kLoggedChars);
  const std::string named = named_bytes < text.size()
                                ? std::string(text.substr(0, named_bytes)) + "..."
                                : std::string(text);
  LogError(0, "Text shortened: listing " + IntText(label.xlid) + ", " + label.what + " \"" + named +
                  "\" drawn as \"" + std::string(drawn) + "\" (" +
                  IntText(static_cast<int64_t>(kept)) + " of " +
                  IntText(static_cast<int64_t>(CharacterCount(text))) + " characters at " +
                  IntText(points) + " points in " + IntText(room) + " pixels)");
}

FittedLine FitLineToWidth(Canvas& canvas, FontScope& fonts, std::string_view text,
                          const LineFont& font, int32_t room, const LineLabel& label) {
  const int32_t floor_points = std::min(font.points, LineFloorPoints(font.points));
  FittedFont fitted = FitFontToWidth(canvas, text, font.points, font.face, font.bold, room,
                                     font.italic, floor_points);
  FittedLine line;
  line.points = fitted.points;
  fonts.Adopt(std::move(fitted.font));
  line.width = fitted.width;
  line.height = fitted.height;
  if (fitted.width <= room) {
    line.text = std::string(text);
    return line;
  }
  line.text = ShortenToWidth(canvas, text, room);
  line.shortened = true;
  const Size extent = canvas.GetTextExtentPoint32A(line.text);
  line.width = extent.cx;
  if (extent.cy > 0) line.height = extent.cy;
  // Every character but the three dots came from the text.
  const size_t drawn = CharacterCount(line.text);
  LogShortenedLine(label, text, line.text, drawn >= 3 ? drawn - 3 : 0, line.points, room);
  return line;
}

}  // namespace fm

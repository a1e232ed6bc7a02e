#include "render/canvas.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "render/font.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace fm {
namespace {

// Fixed-point weights of a resampling filter sum to this.
constexpr int kWeightBits = 14;
constexpr int32_t kWeightOne = 1 << kWeightBits;

// For every destination index along one axis, the source indices and weights it draws from.
struct AxisFilter {
  std::vector<int32_t> start;   // first entry of destination i in index/weight
  std::vector<int32_t> index;   // source pixel, already clamped into the picture
  std::vector<int32_t> weight;  // sums to kWeightOne per destination pixel
};

int Clamp(int64_t v, int lo, int hi) { return static_cast<int>(std::clamp<int64_t>(v, lo, hi)); }

// Builds the filter for destination indices [first, last) of a `dst_len` span drawn from source
// span (src_pos, src_len) of a picture `pic_len` wide. Shrinking averages areas (a box filter
// with fractional coverage); enlarging interpolates linearly between pixel centres. With
// `whole_pixels` each destination pixel lists the source pixels that fall on it (at least one),
// for the combining copy of the default stretch mode.
AxisFilter MakeFilter(int first, int last, int dst_len, int src_pos, int src_len, int pic_len,
                      bool whole_pixels) {
  AxisFilter f;
  // Samples outside the picture repeat its edge; bilinear taps also stay inside the rectangle.
  const int lo = Clamp(src_pos, 0, pic_len - 1);
  const int hi = Clamp(static_cast<int64_t>(src_pos) + src_len - 1, 0, pic_len - 1);
  const double scale = static_cast<double>(src_len) / dst_len;
  f.start.reserve(last - first + 1);
  for (int i = first; i < last; ++i) {
    f.start.push_back(static_cast<int32_t>(f.index.size()));
    if (whole_pixels) {
      const int64_t s0 = src_pos + static_cast<int64_t>(i) * src_len / dst_len;
      const int64_t s1 =
          std::max(s0 + 1, src_pos + static_cast<int64_t>(i + 1) * src_len / dst_len);
      for (int64_t j = s0; j < s1; ++j) {
        f.index.push_back(Clamp(j, lo, hi));
        f.weight.push_back(kWeightOne);
      }
    } else if (src_len > dst_len) {
      const double a = src_pos + i * scale, b = src_pos + (i + 1) * scale;
      const int64_t j0 = static_cast<int64_t>(std::floor(a));
      const int64_t j1 = static_cast<int64_t>(std::ceil(b));
      const size_t begin = f.index.size();
      int32_t total = 0;
      size_t biggest = begin;
      for (int64_t j = j0; j < j1; ++j) {
        const double cover = std::min<double>(b, j + 1) - std::max<double>(a, j);
        const int32_t w = static_cast<int32_t>(std::lround(cover / scale * kWeightOne));
        if (w <= 0) continue;
        f.index.push_back(Clamp(j, lo, hi));
        f.weight.push_back(w);
        total += w;
        if (w > f.weight[biggest]) biggest = f.weight.size() - 1;
      }
      if (f.index.size() == begin) {  // cannot happen with positive sizes; stay safe
        f.index.push_back(Clamp(j0, lo, hi));
        f.weight.push_back(kWeightOne);
      } else {
        f.weight[biggest] += kWeightOne - total;  // exact sum, so flat areas stay flat
      }
    } else {
      const double u = src_pos + (i + 0.5) * scale - 0.5;
      const double j0 = std::floor(u);
      const int32_t w1 = static_cast<int32_t>(std::lround((u - j0) * kWeightOne));
      f.index.push_back(Clamp(static_cast<int64_t>(j0), lo, hi));
      f.weight.push_back(kWeightOne - w1);
      f.index.push_back(Clamp(static_cast<int64_t>(j0) + 1, lo, hi));
      f.weight.push_back(w1);
    }
  }
  f.start.push_back(static_cast<int32_t>(f.index.size()));
  return f;
}

// The vertical pass's row loops, vectorised; on processors with AVX2 the wider form is chosen
// at load time (the sums are the same integers either way).
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define FM_ROW_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define FM_ROW_CLONES
#endif

FM_ROW_CLONES void MultiplyRow(int32_t* acc, const uint16_t* m, int32_t w, size_t n) {
  for (size_t c = 0; c < n; ++c) acc[c] = m[c] * w;
}

FM_ROW_CLONES void MultiplyAddRow(int32_t* acc, const uint16_t* m, int32_t w, size_t n) {
  for (size_t c = 0; c < n; ++c) acc[c] += m[c] * w;
}

FM_ROW_CLONES void FinishRow(uint8_t* out, const int32_t* acc, size_t n) {
  constexpr int kShift = kWeightBits + 8;
  for (size_t c = 0; c < n; ++c) {
    out[c] = static_cast<uint8_t>(std::min((acc[c] + (1 << (kShift - 1))) >> kShift, 255));
  }
}

}  // namespace

Canvas::Canvas(int width, int height)
    : image_(width > 0 && height > 0 ? RgbImage(width, height, 255) : RgbImage()),
      font_(DefaultFont()) {}

Canvas::Canvas(RgbImage image) : image_(std::move(image)), font_(DefaultFont()) {}

RgbImage Canvas::TakeImage() {
  RgbImage out = std::move(image_);
  image_ = RgbImage();
  return out;
}

Colour Canvas::SetTextColor(Colour colour) {
  const Colour previous = text_colour_;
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
  if (&src == &image_) {  // copying a canvas onto itself reads the picture as it was
    const RgbImage copy = src;
    BitBlt(dx, dy, w, h, copy);
    return;
  }
  const int x0 = std::max(dx, 0);
  const int y0 = std::max(dy, 0);
  const int x1 = static_cast<int>(std::min<int64_t>(int64_t{dx} + w, image_.width));
  const int y1 = static_cast<int>(std::min<int64_t>(int64_t{dy} + h, image_.height));
  if (x0 >= x1 || y0 >= y1) return;
  // Columns [x0, xc) come straight from the source; the rest repeat its last column.
  const int xc = static_cast<int>(std::min<int64_t>(x1, int64_t{dx} + src.width));
  for (int y = y0; y < y1; ++y) {
    const int sy = std::min(y - dy, src.height - 1);
    uint8_t* out = image_.at(x0, y);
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
  if (dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0 || src.empty() || image_.empty()) return;
  const int x0 = std::max(dx, 0);
  const int y0 = std::max(dy, 0);
  const int x1 = static_cast<int>(std::min<int64_t>(int64_t{dx} + dw, image_.width));
  const int y1 = static_cast<int>(std::min<int64_t>(int64_t{dy} + dh, image_.height));
  if (x0 >= x1 || y0 >= y1) return;
  const bool and_scans = stretch_mode_ != HALFTONE;
  const AxisFilter fx = MakeFilter(x0 - dx, x1 - dx, dw, sx, sw, src.width, and_scans);
  const AxisFilter fy = MakeFilter(y0 - dy, y1 - dy, dh, sy, sh, src.height, and_scans);
  const int out_w = x1 - x0;
  const int out_h = y1 - y0;

  if (and_scans) {
    // BLACKONWHITE: source pixels that land on one destination pixel are combined with a
    // bitwise AND (dark wins, as on a white page); enlarging repeats pixels. Everything is read
    // before anything is written, so a copy from the canvas itself is sound.
    std::vector<uint8_t> rows(static_cast<size_t>(out_w) * out_h * 3);
    for (int j = 0; j < out_h; ++j) {
      uint8_t* out = rows.data() + static_cast<size_t>(j) * out_w * 3;
      for (int i = 0; i < out_w; ++i, out += 3) {
        uint8_t r = 255, g = 255, b = 255;
        for (int32_t ky = fy.start[j]; ky < fy.start[j + 1]; ++ky) {
          const uint8_t* srow = src.row(fy.index[ky]);
          for (int32_t kx = fx.start[i]; kx < fx.start[i + 1]; ++kx) {
            const uint8_t* p = srow + fx.index[kx] * 3;
            r &= p[0];
            g &= p[1];
            b &= p[2];
          }
        }
        out[0] = r;
        out[1] = g;
        out[2] = b;
      }
    }
    for (int j = 0; j < out_h; ++j) {
      std::memcpy(image_.at(x0, y0 + j), rows.data() + static_cast<size_t>(j) * out_w * 3,
                  static_cast<size_t>(out_w) * 3);
    }
    return;
  }

  // Horizontal pass over the source rows the visible destination rows need, kept as 8.8 fixed
  // point; then the vertical pass writes the canvas. The horizontal rows are made as the vertical
  // pass reaches them and kept in a ring just deep enough for one destination row's taps, so a
  // large shrink never holds a second picture's worth of rows. A copy from the canvas itself
  // makes every row first, so that everything is read before anything is written.
  int row_lo = src.height, row_hi = -1;
  for (int32_t idx : fy.index) {
    row_lo = std::min(row_lo, idx);
    row_hi = std::max(row_hi, idx);
  }
  const int rows_needed = row_hi - row_lo + 1;
  const bool from_self = &src == &image_;
  int ring = from_self ? rows_needed : 1;
  if (!from_self) {
    for (int j = 0; j < out_h; ++j) {
      int lo = row_hi, hi = row_lo;
      for (int32_t k = fy.start[j]; k < fy.start[j + 1]; ++k) {
        lo = std::min(lo, fy.index[k]);
        hi = std::max(hi, fy.index[k]);
      }
      ring = std::max(ring, hi - lo + 1);
    }
  }
  const size_t mid_stride = static_cast<size_t>(out_w) * 3;
  std::vector<uint16_t> mid(static_cast<size_t>(ring) * mid_stride);
  std::vector<int> held(static_cast<size_t>(ring), -1);  // source row in each ring slot
#if defined(__SSE2__)
  // Destination pixels whose taps are consecutive source pixels short of the last column (all
  // but a few at the edges) take their taps two at a time, the three channels side by side; the
  // sums are the same integers as the plain loop's. Per such pixel: its first byte in a row, and
  // its weights packed in pairs; an odd last tap pairs with itself at weight 0.
  std::vector<int32_t> pair_offset(static_cast<size_t>(out_w), -1);
  std::vector<int32_t> pair_first(static_cast<size_t>(out_w) + 1, 0);
  std::vector<int32_t> pair_weights;
  std::vector<uint8_t> pair_step;  // from the pair's first pixel to its second: 3, or 0 (itself)
  pair_weights.reserve(fx.weight.size() / 2 + out_w);
  pair_step.reserve(fx.weight.size() / 2 + out_w);
  for (int i = 0; i < out_w; ++i) {
    pair_first[i] = static_cast<int32_t>(pair_weights.size());
    bool ok = true;
    for (int32_t k = fx.start[i]; k < fx.start[i + 1] && ok; ++k) {
      ok = fx.index[k] < src.width - 1 && (k == fx.start[i] || fx.index[k] == fx.index[k - 1] + 1);
    }
    if (!ok) continue;
    pair_offset[i] = fx.index[fx.start[i]] * 3;
    for (int32_t k = fx.start[i]; k < fx.start[i + 1]; k += 2) {
      const bool two = k + 1 < fx.start[i + 1];
      const uint32_t w0 = static_cast<uint32_t>(fx.weight[k]) & 0xFFFF;
      const uint32_t w1 = two ? static_cast<uint32_t>(fx.weight[k + 1]) : 0;
      pair_weights.push_back(static_cast<int32_t>(w0 | (w1 << 16)));
      pair_step.push_back(two ? 3 : 0);
    }
  }
  pair_first[out_w] = static_cast<int32_t>(pair_weights.size());
#endif
  auto make_row = [&](int source_row, uint16_t* out) {
    const uint8_t* srow = src.row(source_row);
    for (int i = 0; i < out_w; ++i, out += 3) {
      constexpr int kShift = kWeightBits - 8;
#if defined(__SSE2__)
      if (pair_offset[i] >= 0) {
        const __m128i zero = _mm_setzero_si128();
        __m128i acc = zero;
        const uint8_t* p = srow + pair_offset[i];
        // Four bytes are read for a pixel of three; the fourth lies in the same row and its
        // product lands in a lane that is never read.
        for (int32_t q = pair_first[i]; q < pair_first[i + 1]; ++q, p += 6) {
          uint32_t a, b;
          std::memcpy(&a, p, 4);
          std::memcpy(&b, p + pair_step[q], 4);
          const __m128i px =
              _mm_unpacklo_epi8(_mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(a)),
                                                  _mm_cvtsi32_si128(static_cast<int>(b))),
                                zero);
          acc = _mm_add_epi32(acc, _mm_madd_epi16(px, _mm_set1_epi32(pair_weights[q])));
        }
        acc = _mm_srai_epi32(_mm_add_epi32(acc, _mm_set1_epi32(1 << (kShift - 1))), kShift);
        alignas(16) int32_t sums[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(sums), acc);
        out[0] = static_cast<uint16_t>(sums[0]);
        out[1] = static_cast<uint16_t>(sums[1]);
        out[2] = static_cast<uint16_t>(sums[2]);
        continue;
      }
#endif
      int32_t acc0 = 0, acc1 = 0, acc2 = 0;
      for (int32_t k = fx.start[i]; k < fx.start[i + 1]; ++k) {
        const uint8_t* p = srow + fx.index[k] * 3;
        const int32_t w = fx.weight[k];
        acc0 += p[0] * w;
        acc1 += p[1] * w;
        acc2 += p[2] * w;
      }
      out[0] = static_cast<uint16_t>((acc0 + (1 << (kShift - 1))) >> kShift);
      out[1] = static_cast<uint16_t>((acc1 + (1 << (kShift - 1))) >> kShift);
      out[2] = static_cast<uint16_t>((acc2 + (1 << (kShift - 1))) >> kShift);
    }
  };
  auto mid_row = [&](int source_row) -> const uint16_t* {
    const size_t slot = static_cast<size_t>((source_row - row_lo) % ring);
    uint16_t* row = mid.data() + slot * mid_stride;
    if (held[slot] != source_row) {
      make_row(source_row, row);
      held[slot] = source_row;
    }
    return row;
  };
  if (from_self) {
    for (int r = row_lo; r <= row_hi; ++r) mid_row(r);
  }
  std::vector<int32_t> acc(mid_stride);
  for (int j = 0; j < out_h; ++j) {
    // The first tap sets the sums (every destination row has at least one), the others add.
    MultiplyRow(acc.data(), mid_row(fy.index[fy.start[j]]), fy.weight[fy.start[j]], mid_stride);
    for (int32_t k = fy.start[j] + 1; k < fy.start[j + 1]; ++k) {
      MultiplyAddRow(acc.data(), mid_row(fy.index[k]), fy.weight[k], mid_stride);
    }
    FinishRow(image_.at(x0, y0 + j), acc.data(), mid_stride);
  }
}

void Canvas::MoveToEx(int x, int y) {
  pen_x_ = x;
  pen_y_ = y;
}

void Canvas::LineTo(int x, int y) {
  int64_t cx = pen_x_, cy = pen_y_;
  const int64_t ex = x, ey = y;
  pen_x_ = x;
  pen_y_ = y;
  // A line wholly beside the canvas draws nothing; skip its walk.
  if ((cx < 0 && ex < 0) || (cy < 0 && ey < 0) || (cx >= image_.width && ex >= image_.width) ||
      (cy >= image_.height && ey >= image_.height)) {
    return;
  }
  const int64_t ddx = std::llabs(ex - cx), ddy = -std::llabs(ey - cy);
  const int64_t step_x = cx < ex ? 1 : -1, step_y = cy < ey ? 1 : -1;
  int64_t err = ddx + ddy;
  while (cx != ex || cy != ey) {  // the end point is left out
    SetPixel(static_cast<int>(cx), static_cast<int>(cy), 0);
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

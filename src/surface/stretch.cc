#include "surface/stretch.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "surface/picture_clip.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define FM_X86_KERNELS 1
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

// 8.8 sums weighed by 14-bit weights, back to bytes.
constexpr int kFinalShift = kWeightBits + 8;
inline uint8_t Finished(int32_t acc) {
  return static_cast<uint8_t>(std::min((acc + (1 << (kFinalShift - 1))) >> kFinalShift, 255));
}

FM_ROW_CLONES void FinishRow(uint8_t* out, const int32_t* acc, size_t n) {
  for (size_t c = 0; c < n; ++c) out[c] = Finished(acc[c]);
}

// Destination rows drawn from two or three source rows (every shrink by less than two) in one
// pass, without the sums going through memory.
FM_ROW_CLONES void TwoTapRow(uint8_t* out, const uint16_t* a, int32_t wa, const uint16_t* b,
                             int32_t wb, size_t n) {
  for (size_t c = 0; c < n; ++c) out[c] = Finished(a[c] * wa + b[c] * wb);
}

FM_ROW_CLONES void ThreeTapRow(uint8_t* out, const uint16_t* a, int32_t wa, const uint16_t* b,
                               int32_t wb, const uint16_t* d, int32_t wd, size_t n) {
  for (size_t c = 0; c < n; ++c) out[c] = Finished(a[c] * wa + b[c] * wb + d[c] * wd);
}

// The horizontal pass keeps 8.8 fixed point: the taps' sum shifted down by this much, rounded.
constexpr int kMidShift = kWeightBits - 8;

// One destination pixel of a horizontal pass row, tap by tap: the reference every faster kernel
// matches to the integer.
void PlainPixel(const uint8_t* srow, uint16_t* out, const AxisFilter& fx, int i) {
  int32_t acc0 = 0, acc1 = 0, acc2 = 0;
  for (int32_t k = fx.start[i]; k < fx.start[i + 1]; ++k) {
    const uint8_t* p = srow + fx.index[k] * 3;
    const int32_t w = fx.weight[k];
    acc0 += p[0] * w;
    acc1 += p[1] * w;
    acc2 += p[2] * w;
  }
  out[0] = static_cast<uint16_t>((acc0 + (1 << (kMidShift - 1))) >> kMidShift);
  out[1] = static_cast<uint16_t>((acc1 + (1 << (kMidShift - 1))) >> kMidShift);
  out[2] = static_cast<uint16_t>((acc2 + (1 << (kMidShift - 1))) >> kMidShift);
}

// Destination pixels whose taps are consecutive source pixels (all but a few at the edges) take
// them two at a time, the three channels side by side. Per destination pixel: the first byte of
// its taps in a row, or -1 for the plain loop, and its weights packed in pairs (w0 | w1 << 16);
// an odd last tap pairs with the pixel after it at weight 0. Eight bytes from each pair's start
// must lie inside the row, so the last columns go the plain way.
struct HorizontalTaps {
  std::vector<int32_t> offset;
  std::vector<int32_t> first;  // pairs of pixel i: [first[i], first[i + 1])
  std::vector<int32_t> weights;
};

HorizontalTaps PairTaps(const AxisFilter& fx, int out_w, int src_width) {
  HorizontalTaps t;
  t.offset.assign(static_cast<size_t>(out_w), -1);
  t.first.assign(static_cast<size_t>(out_w) + 1, 0);
  t.weights.reserve(fx.weight.size() / 2 + out_w);
  for (int i = 0; i < out_w; ++i) {
    t.first[i] = static_cast<int32_t>(t.weights.size());
    const int32_t k0 = fx.start[i], k1 = fx.start[i + 1];
    bool ok = true;
    for (int32_t k = k0 + 1; k < k1 && ok; ++k) ok = fx.index[k] == fx.index[k - 1] + 1;
    const int64_t last_pair = int64_t{fx.index[k0]} + (k1 - k0 - 1) / 2 * 2;
    if (!ok || last_pair * 3 + 8 > int64_t{src_width} * 3) continue;
    t.offset[i] = fx.index[k0] * 3;
    for (int32_t k = k0; k < k1; k += 2) {
      const uint32_t w0 = static_cast<uint32_t>(fx.weight[k]) & 0xFFFF;
      const uint32_t w1 = k + 1 < k1 ? static_cast<uint32_t>(fx.weight[k + 1]) & 0xFFFF : 0;
      t.weights.push_back(static_cast<int32_t>(w0 | (w1 << 16)));
    }
  }
  t.first[out_w] = static_cast<int32_t>(t.weights.size());
  return t;
}

StretchKernel forced_kernel = StretchKernel::kBest;

StretchKernel ChosenKernel() {
#if defined(FM_X86_KERNELS)
  static const bool avx2 = __builtin_cpu_supports("avx2");
  if (forced_kernel == StretchKernel::kPlain) return forced_kernel;
  if (forced_kernel == StretchKernel::kPairs || !avx2) return StretchKernel::kPairs;
  return StretchKernel::kVector;
#else
  return StretchKernel::kPlain;
#endif
}

#if defined(FM_X86_KERNELS)
// SSE2 only: each pixel of a pair is read as four bytes and the two interleaved, byte by byte.
void PairedRowSse2(const uint8_t* srow, uint16_t* out, const HorizontalTaps& t, int out_w) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i round = _mm_set1_epi32(1 << (kMidShift - 1));
  for (int i = 0; i < out_w; ++i) {
    if (t.offset[i] < 0) continue;
    const uint8_t* p = srow + t.offset[i];
    __m128i acc = round;
    for (int32_t q = t.first[i]; q < t.first[i + 1]; ++q, p += 6) {
      uint32_t a, b;
      std::memcpy(&a, p, 4);
      std::memcpy(&b, p + 3, 4);
      const __m128i px =
          _mm_unpacklo_epi8(_mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(a)),
                                              _mm_cvtsi32_si128(static_cast<int>(b))),
                            zero);
      acc = _mm_add_epi32(acc, _mm_madd_epi16(px, _mm_set1_epi32(t.weights[q])));
    }
    alignas(16) int32_t sums[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(sums), _mm_srai_epi32(acc, kMidShift));
    uint16_t* o = out + 3 * static_cast<size_t>(i);
    o[0] = static_cast<uint16_t>(sums[0]);
    o[1] = static_cast<uint16_t>(sums[1]);
    o[2] = static_cast<uint16_t>(sums[2]);
  }
}

#endif

// With AVX2 two destination pixels share a register, one in each half. A half holds two taps of
// its pixel, the three channels side by side (sixteen bytes read from the pixel's first tap, one
// shuffle putting the bytes of a tap pair in channel order), and one multiply-add weighs them:
// four sums a half, the fourth always 0. A pixel takes up to four tap pairs, the last two from a
// second read twelve bytes further on; every fast pixel of the row takes the same number of
// pairs, unused taps at weight 0. A pixel is fast when its taps are consecutive and every byte
// read lies inside the row. Four pixels are finished together (one rounding, one pack) and
// stored as four values each, in order, the fourth landing on the next pixel's first (written
// after it) or the row's spare.
struct QuadTaps {
  int pairs = 0;                // 1 to 4; 0 when the filter has more taps than that covers
  std::vector<int32_t> offset;  // per destination pixel: first byte in a row, or -1
  // Tap pair k of the f-th fast pixel: the eight values at (k * fast + f) * 8, so that two
  // neighbouring fast pixels' weights are one 32-byte read; eight spare values at the end.
  std::vector<int16_t> weights;
  int fast = 0;
  std::vector<std::pair<int, int>> runs;  // the fast pixels, as ranges [first, last)
};

constexpr int kMaxQuadPairs = 4;

QuadTaps MakeQuadTaps(const AxisFilter& fx, int out_w, int src_width) {
  QuadTaps t;
  int most = 0;
  for (int i = 0; i < out_w; ++i) most = std::max(most, fx.start[i + 1] - fx.start[i]);
  const int pairs = (most + 1) / 2;
  if (pairs > kMaxQuadPairs) return t;
  t.pairs = pairs;
  const int64_t read = pairs > 2 ? 12 + 16 : 16;  // bytes read from a pixel's first tap
  t.offset.assign(static_cast<size_t>(out_w), -1);
  std::vector<std::array<int16_t, 2 * kMaxQuadPairs>> taps;
  for (int i = 0; i < out_w; ++i) {
    const int32_t k0 = fx.start[i], k1 = fx.start[i + 1];
    bool ok = true;
    for (int32_t k = k0 + 1; k < k1 && ok; ++k) ok = fx.index[k] == fx.index[k - 1] + 1;
    const int64_t offset = int64_t{fx.index[k0]} * 3;
    if (!ok || offset + read > int64_t{src_width} * 3) continue;
    t.offset[i] = static_cast<int32_t>(offset);
    if (!t.runs.empty() && t.runs.back().second == i) {
      t.runs.back().second = i + 1;
    } else {
      t.runs.emplace_back(i, i + 1);
    }
    std::array<int16_t, 2 * kMaxQuadPairs> w = {};
    for (int32_t k = k0; k < k1; ++k) w[k - k0] = static_cast<int16_t>(fx.weight[k]);
    taps.push_back(w);
  }
  t.fast = static_cast<int>(taps.size());
  t.weights.assign(static_cast<size_t>(pairs) * taps.size() * 8 + 8, 0);
  for (int k = 0; k < pairs; ++k) {
    for (size_t f = 0; f < taps.size(); ++f) {
      int16_t* lanes = &t.weights[(k * taps.size() + f) * 8];
      for (int c = 0; c < 3; ++c) {
        lanes[2 * c] = taps[f][2 * k];
        lanes[2 * c + 1] = taps[f][2 * k + 1];
      }
    }
  }
  return t;
}

#if defined(FM_X86_KERNELS)
#define FM_AVX2_INLINE __attribute__((target("avx2"), always_inline)) inline

// Sixteen bytes from each of two places, in the low and the high half.
FM_AVX2_INLINE __m256i LoadBoth(const uint8_t* lo, const uint8_t* hi) {
  return _mm256_inserti128_si256(
      _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(lo))),
      _mm_loadu_si128(reinterpret_cast<const __m128i*>(hi)), 1);
}

FM_AVX2_INLINE __m256i LoadWeights(const int16_t* w) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(w));
}

// The 8.8 values of summed taps, rounded.
FM_AVX2_INLINE __m256i FinishPair(__m256i sums) {
  return _mm256_srai_epi32(_mm256_add_epi32(sums, _mm256_set1_epi32(1 << (kMidShift - 1))),
                           kMidShift);
}

// Two pixels' weighed taps, the pixel at `lo` in the low half and the one at `hi` in the high
// half; `w` points at the first one's values of tap pair 0, `plane` values apart per pair.
template <int kPairs>
FM_AVX2_INLINE __m256i PairSums(const uint8_t* lo, const uint8_t* hi, const int16_t* w,
                                size_t plane) {
  const __m256i pair01 = _mm256_setr_epi8(0, -1, 3, -1, 1, -1, 4, -1, 2, -1, 5, -1, -1, -1, -1, -1,
                                          0, -1, 3, -1, 1, -1, 4, -1, 2, -1, 5, -1, -1, -1, -1, -1);
  const __m256i pair23 =
      _mm256_setr_epi8(6, -1, 9, -1, 7, -1, 10, -1, 8, -1, 11, -1, -1, -1, -1, -1, 6, -1, 9, -1, 7,
                       -1, 10, -1, 8, -1, 11, -1, -1, -1, -1, -1);
  const __m256i first = LoadBoth(lo, hi);
  __m256i acc = _mm256_madd_epi16(_mm256_shuffle_epi8(first, pair01), LoadWeights(w));
  if constexpr (kPairs > 1) {
    acc = _mm256_add_epi32(
        acc, _mm256_madd_epi16(_mm256_shuffle_epi8(first, pair23), LoadWeights(w + plane)));
  }
  if constexpr (kPairs > 2) {
    const __m256i second = LoadBoth(lo + 12, hi + 12);
    acc = _mm256_add_epi32(
        acc, _mm256_madd_epi16(_mm256_shuffle_epi8(second, pair01), LoadWeights(w + 2 * plane)));
    if constexpr (kPairs > 3) {
      acc = _mm256_add_epi32(
          acc, _mm256_madd_epi16(_mm256_shuffle_epi8(second, pair23), LoadWeights(w + 3 * plane)));
    }
  }
  return acc;
}

// Four values stored: a pixel's three and one over, which what is stored next overwrites.
FM_AVX2_INLINE void StoreFour(uint16_t* o, __m128i values) {
  _mm_storel_epi64(reinterpret_cast<__m128i*>(o), values);
}

FM_AVX2_INLINE void StoreFourHigh(uint16_t* o, __m128i values) {
  // A builtin store: no 8-byte alignment is assumed of `o`.
  _mm_storeh_pi(reinterpret_cast<__m64*>(o), _mm_castsi128_ps(values));
}

template <int kPairs>
__attribute__((target("avx2"))) void QuadRow(const uint8_t* srow, uint16_t* out,
                                             const QuadTaps& t) {
  const int32_t* offset = t.offset.data();
  const int16_t* w = t.weights.data();
  const size_t plane = static_cast<size_t>(t.fast) * 8;
  for (const auto& [first, last] : t.runs) {
    int i = first;
    for (; i + 3 < last; i += 4, w += 32) {
      const __m256i a =
          FinishPair(PairSums<kPairs>(srow + offset[i], srow + offset[i + 1], w, plane));
      const __m256i b =
          FinishPair(PairSums<kPairs>(srow + offset[i + 2], srow + offset[i + 3], w + 16, plane));
      // Low half: pixels i and i + 2; high half: pixels i + 1 and i + 3.
      const __m256i packed = _mm256_packus_epi32(a, b);
      const __m128i even = _mm256_castsi256_si128(packed);
      const __m128i odd = _mm256_extracti128_si256(packed, 1);
      uint16_t* o = out + 3 * static_cast<size_t>(i);
      StoreFour(o, even);
      StoreFour(o + 3, odd);
      StoreFourHigh(o + 6, even);
      StoreFourHigh(o + 9, odd);
    }
    // One to three left: a pair, then a pixel alone (its high half reads the next pixel's
    // weights, or the spare ones, and is not stored).
    while (i < last) {
      const int n = i + 1 < last ? 2 : 1;
      const __m256i a =
          FinishPair(PairSums<kPairs>(srow + offset[i], srow + offset[i + n - 1], w, plane));
      const __m256i packed = _mm256_packus_epi32(a, a);
      uint16_t* o = out + 3 * static_cast<size_t>(i);
      StoreFour(o, _mm256_castsi256_si128(packed));
      if (n == 2) StoreFour(o + 3, _mm256_extracti128_si256(packed, 1));
      i += n;
      w += 8 * n;
    }
  }
}
#endif

}  // namespace

void SetStretchKernelForTesting(StretchKernel kernel) { forced_kernel = kernel; }

void StretchBlackOnWhite(RgbImage& image, int dx, int dy, int dw, int dh, const RgbImage& src,
                         int sx, int sy, int sw, int sh) {
  if (dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0 || src.empty() || image.empty()) return;
  const Clip clip = ClipToPicture(image, dx, dy, dw, dh);
  if (clip.empty()) return;
  const auto [x0, y0, x1, y1] = clip;
  // BLACKONWHITE: source pixels that land on one destination pixel are combined with a bitwise
  // AND (dark wins, as on a white page); enlarging repeats pixels. Everything is read before
  // anything is written, so a copy from the canvas itself is sound.
  const AxisFilter fx = MakeFilter(x0 - dx, x1 - dx, dw, sx, sw, src.width, true);
  const AxisFilter fy = MakeFilter(y0 - dy, y1 - dy, dh, sy, sh, src.height, true);
  const int out_w = x1 - x0;
  const int out_h = y1 - y0;
  {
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
      std::memcpy(image.at(x0, y0 + j), rows.data() + static_cast<size_t>(j) * out_w * 3,
                  static_cast<size_t>(out_w) * 3);
    }
  }
}

// Horizontal pass over the source rows the visible destination rows need, kept as 8.8 fixed
// point; then the vertical pass writes the canvas. The horizontal rows are made as the vertical
// pass reaches them and kept in a ring just deep enough for one destination row's taps, so a
// large shrink never holds a second picture's worth of rows. A copy from the canvas itself makes
// every row first, so that everything is read before anything is written.
struct RowStretch::Job {
  const RgbImage* src;  // null for a source handed over row by row
  int src_width = 0, src_height = 0;
  int pushed = 0;  // rows handed over so far
  RgbImage& image;
  AxisFilter fx, fy;
  int x0 = 0, y0 = 0, out_w = 0, out_h = 0;
  int row_lo = 0, row_hi = -1, ring = 1;
  size_t row_len = 0, mid_stride = 0;
  std::vector<uint16_t> mid;
  std::vector<int> held;     // source row in each ring slot
  std::vector<int> deepest;  // the last source row each destination row takes
  std::vector<int32_t> acc;
  StretchKernel kernel = StretchKernel::kPlain;
  QuadTaps quad;
  HorizontalTaps pairs;
  std::vector<int> plain;  // the pixels the kernel leaves, made the plain way
  int next = 0;            // the first destination row not made yet

  Job(const RgbImage* source, RgbImage& target) : src(source), image(target) {}

  void MakeMidRow(const uint8_t* srow, uint16_t* out) const {
#if defined(FM_X86_KERNELS)
    if (kernel == StretchKernel::kVector) {
      if (quad.pairs == 1) QuadRow<1>(srow, out, quad);
      if (quad.pairs == 2) QuadRow<2>(srow, out, quad);
      if (quad.pairs == 3) QuadRow<3>(srow, out, quad);
      if (quad.pairs == 4) QuadRow<4>(srow, out, quad);
    } else if (kernel == StretchKernel::kPairs) {
      PairedRowSse2(srow, out, pairs, out_w);
    }
#endif
    for (int i : plain) PlainPixel(srow, out + 3 * static_cast<size_t>(i), fx, i);
  }

  const uint16_t* MidRow(int source_row) {
    const size_t slot = static_cast<size_t>((source_row - row_lo) % ring);
    uint16_t* row = mid.data() + slot * mid_stride;
    if (held[slot] != source_row) {
      // Only a whole source gets here: a source handed over row by row had every row it
      // needs made on arrival.
      MakeMidRow(src->row(source_row), row);
      held[slot] = source_row;
    }
    return row;
  }

  // A row handed over: its horizontal pass goes into the ring at once (the destination rows
  // that need it come at once or while it is still held), then the rows it completes are made.
  void Push(const uint8_t* srow) {
    const int r = pushed++;
    if (r >= row_lo && r <= row_hi) {
      const size_t slot = static_cast<size_t>((r - row_lo) % ring);
      MakeMidRow(srow, mid.data() + slot * mid_stride);
      held[slot] = r;
    }
    while (next < out_h && deepest[static_cast<size_t>(next)] <= r) MakeRow(next++);
  }

  void MakeRow(int j) {
    // The ring holds every row one destination row needs, so all its taps can be fetched first.
    const int32_t k0 = fy.start[j], taps = fy.start[j + 1] - k0;
    uint8_t* out = image.at(x0, y0 + j);
    if (taps == 2) {
      const uint16_t* a = MidRow(fy.index[k0]);
      TwoTapRow(out, a, fy.weight[k0], MidRow(fy.index[k0 + 1]), fy.weight[k0 + 1], row_len);
      return;
    }
    if (taps == 3) {
      const uint16_t* a = MidRow(fy.index[k0]);
      const uint16_t* b = MidRow(fy.index[k0 + 1]);
      ThreeTapRow(out, a, fy.weight[k0], b, fy.weight[k0 + 1], MidRow(fy.index[k0 + 2]),
                  fy.weight[k0 + 2], row_len);
      return;
    }
    // The first tap sets the sums (every destination row has at least one), the others add.
    MultiplyRow(acc.data(), MidRow(fy.index[k0]), fy.weight[k0], row_len);
    for (int32_t k = k0 + 1; k < fy.start[j + 1]; ++k) {
      MultiplyAddRow(acc.data(), MidRow(fy.index[k]), fy.weight[k], row_len);
    }
    FinishRow(out, acc.data(), row_len);
  }
};

RowStretch::RowStretch(RgbImage& target, int dx, int dy, int dw, int dh, const RgbImage& src, int sx,
                       int sy, int sw, int sh) {
  Start(target, dx, dy, dw, dh, &src, src.width, src.height, sx, sy, sw, sh);
}

RowStretch::RowStretch(RgbImage& target, int dx, int dy, int dw, int dh, int src_width,
                       int src_height, int sx, int sy, int sw, int sh) {
  Start(target, dx, dy, dw, dh, nullptr, src_width, src_height, sx, sy, sw, sh);
}

void RowStretch::Start(RgbImage& target, int dx, int dy, int dw, int dh, const RgbImage* source,
                       int src_width, int src_height, int sx, int sy, int sw, int sh) {
  RgbImage& image = target;
  if (dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0 || src_width <= 0 || src_height <= 0 ||
      image.empty()) {
    return;
  }
  const Clip clip = ClipToPicture(image, dx, dy, dw, dh);
  if (clip.empty()) return;
  const auto [x0, y0, x1, y1] = clip;
  job_ = std::make_unique<Job>(source, image);
  Job& job = *job_;
  job.src_width = src_width;
  job.src_height = src_height;
  job.fx = MakeFilter(x0 - dx, x1 - dx, dw, sx, sw, src_width, false);
  job.fy = MakeFilter(y0 - dy, y1 - dy, dh, sy, sh, src_height, false);
  job.x0 = x0;
  job.y0 = y0;
  job.out_w = x1 - x0;
  job.out_h = y1 - y0;
  const AxisFilter& fy = job.fy;
  int row_lo = src_height, row_hi = -1;
  for (int32_t idx : fy.index) {
    row_lo = std::min(row_lo, idx);
    row_hi = std::max(row_hi, idx);
  }
  job.row_lo = row_lo;
  job.row_hi = row_hi;
  const bool from_self = source == &image;
  job.ring = from_self ? row_hi - row_lo + 1 : 1;
  job.deepest.resize(static_cast<size_t>(job.out_h));
  for (int j = 0; j < job.out_h; ++j) {
    int lo = row_hi, hi = row_lo;
    for (int32_t k = fy.start[j]; k < fy.start[j + 1]; ++k) {
      lo = std::min(lo, fy.index[k]);
      hi = std::max(hi, fy.index[k]);
    }
    job.deepest[static_cast<size_t>(j)] = hi;
    if (!from_self) job.ring = std::max(job.ring, hi - lo + 1);
  }
  // Each row keeps one spare value: the vector kernel stores four values for a pixel of three.
  job.row_len = static_cast<size_t>(job.out_w) * 3;
  job.mid_stride = job.row_len + 1;
  job.mid.resize(static_cast<size_t>(job.ring) * job.mid_stride);
  job.held.assign(static_cast<size_t>(job.ring), -1);
  job.acc.resize(job.row_len);
  // The kernel for this stretch and its tables; the pixels it leaves go the plain way.
  job.kernel = ChosenKernel();
  const std::vector<int32_t>* fast_offset = nullptr;
  if (job.kernel == StretchKernel::kVector) {
    job.quad = MakeQuadTaps(job.fx, job.out_w, src_width);
    if (job.quad.pairs == 0) job.kernel = StretchKernel::kPairs;
    fast_offset = &job.quad.offset;
  }
  if (job.kernel == StretchKernel::kPairs) {
    job.pairs = PairTaps(job.fx, job.out_w, src_width);
    fast_offset = &job.pairs.offset;
  }
  for (int i = 0; i < job.out_w; ++i) {
    if (fast_offset == nullptr || (*fast_offset)[i] < 0) job.plain.push_back(i);
  }
  if (from_self) {
    for (int r = row_lo; r <= row_hi; ++r) job.MidRow(r);
  }
}

RowStretch::~RowStretch() = default;

void RowStretch::PushRow(const uint8_t* row) {
  if (job_ != nullptr) job_->Push(row);
}

void RowStretch::Advance(int ready) {
  if (job_ == nullptr || job_->src == nullptr) return;
  Job& job = *job_;
  while (job.next < job.out_h && job.deepest[static_cast<size_t>(job.next)] < ready) {
    job.MakeRow(job.next++);
  }
}

void RowStretch::Finish() {
  if (job_ != nullptr) Advance(job_->src_height);
}

bool RowStretch::finished() const { return job_ == nullptr || job_->next == job_->out_h; }

}  // namespace fm

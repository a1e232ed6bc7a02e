// Scaled copies of a picture onto a canvas, in the two stretch modes of the canvas. HALFTONE
// averages areas when shrinking and interpolates linearly when enlarging, in 14-bit fixed point,
// a horizontal pass into 8.8 rows and a vertical pass onto the canvas; the horizontal pass has
// kernels for SSE2 and AVX2 that give the plain loop's pixels to the byte. BLACKONWHITE ANDs the
// source pixels that land on one destination pixel and repeats pixels when enlarging. Source
// parts outside the picture repeat its edge; destination parts outside the canvas are clipped.
#pragma once

#include <cstdint>
#include <memory>

#include "codec/image.h"

namespace fm {

// The code that does the horizontal pass of a HALFTONE stretch: the best the processor runs, or,
// for tests that compare them, a chosen one. Every kernel gives the same pixels. The choice is
// the process's, as the processor it stands for is: no request or thread has one of its own.
enum class StretchKernel { kBest, kVector, kPairs, kPlain };
void SetStretchKernelForTesting(StretchKernel kernel);

// A BLACKONWHITE copy of src's (sx, sy, sw, sh) onto image's (dx, dy, dw, dh); any size <= 0
// draws nothing. Everything is read before anything is written, so src may be image itself.
void StretchBlackOnWhite(RgbImage& image, int dx, int dy, int dw, int dh, const RgbImage& src,
                         int sx, int sy, int sw, int sh);

// A HALFTONE StretchBlt made a band of destination rows at a time, as the source's rows become
// ready: a thumbnail is made while the page it shrinks is being encoded, from rows still in the
// processor's cache instead of a second pass over the whole page. The pixels are StretchBlt's to
// the byte. The target picture and the source must outlive it and not change while it works.
class RowStretch {
 public:
  RowStretch(RgbImage& target, int dx, int dy, int dw, int dh, const RgbImage& src, int sx, int sy,
             int sw, int sh);
  // The same from a source of src_width x src_height pixels that is nowhere whole: its rows are
  // handed to PushRow one at a time, top to bottom (a photo as its decoder gives it).
  RowStretch(RgbImage& target, int dx, int dy, int dw, int dh, int src_width, int src_height, int sx,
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
  void Start(RgbImage& target, int dx, int dy, int dw, int dh, const RgbImage* src, int src_width,
             int src_height, int sx, int sy, int sw, int sh);
  std::unique_ptr<Job> job_;
};

}  // namespace fm

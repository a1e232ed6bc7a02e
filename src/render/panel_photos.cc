// The photo panel: up to five listing photos, each fitted into its box keeping its proportions
// and centred there. In layout 01 the medium box and the bottom row move down when the feature
// list runs long; the boxes are otherwise fixed numbers per layout.
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "base/files.h"
#include "base/numeric.h"
#include "base/run_error.h"
#include "codec/picture.h"
#include "config/error_log.h"
#include "listing/web_address.h"
#include "render/draw_helpers.h"
#include "render/template_frame.h"

namespace fm {

namespace {

struct Box {
  int32_t left;
  int32_t top;
  int32_t right;
  int32_t bottom;
};

// The bottom row: three boxes of equal width a with margins of 52 and gaps of 30.
constexpr int32_t kRowMargin = 52;
constexpr int32_t kRowGap = 30;

// Layout 01: the lower boxes start at least this far down, and otherwise this far below the
// feature list; the medium box ends a gap above them.
constexpr int32_t kRow01HighestTop = 1900;
constexpr int32_t kRow01BelowFeatures = 50;
constexpr int32_t kRow01Bottom = 2570;

constexpr int32_t kRow02Top = 1945;
constexpr int32_t kRow02Bottom = 2464;

// Boxes 1 to 5 (index 0 unused) of the layout.
std::array<Box, 6> PhotoBoxes(Layout layout, int32_t canvas_width, int32_t features_bottom) {
  const int32_t w = canvas_width;
  const int32_t a = (w - 164) / 3;
  if (layout == Layout::k01) {
    const int64_t below = int64_t{features_bottom} + kRow01BelowFeatures;
    const int32_t b = below >= kRow01HighestTop ? static_cast<int32_t>(below) : kRow01HighestTop;
    return {{{0, 0, 0, 0},
             {980, 70, 1750, 800},
             {kRowMargin, 910, 930, b - kRowGap},
             {kRowMargin, b, a + kRowMargin, kRow01Bottom},
             {a + kRowMargin + kRowGap, b, 2 * a + kRowMargin + kRowGap, kRow01Bottom},
             {w - a - kRowMargin, b, w - kRowMargin, kRow01Bottom}}};
  }
  return {{{0, 0, 0, 0},
           {49, 190, 1720, 1155},
           {49, 1256, 892, 1824},
           {kRowMargin, kRow02Top, a + kRowMargin, kRow02Bottom},
           {a + kRowMargin + kRowGap, kRow02Top, 2 * a + kRowMargin + kRowGap, kRow02Bottom},
           {w - a - kRowMargin, kRow02Top, w - kRowMargin, kRow02Bottom}}};
}

// The size a photo of pw x ph pixels takes in a box of bw x bh: the full box width first; when
// that is too tall, the full box height. Either way the copy fits: the width form is only left
// when its height rounds above bh, so the height form's width is < bw.
PixelSize FitInBox(int64_t bw, int64_t bh, int32_t pw, int32_t ph) {
  int64_t w = bw;
  int64_t h = static_cast<int64_t>(RoundHalfEven(static_cast<double>(bw) / pw * ph));
  if (h > bh) {
    h = bh;
    w = static_cast<int64_t>(RoundHalfEven(static_cast<double>(bh) / ph * pw));
  }
  return PixelSize{static_cast<int32_t>(w), static_cast<int32_t>(h)};
}

// What a photo needs of its pixels: a photo at least twice the size it takes in its box is
// decoded at a reduced scale that still covers that size (most of the decoding work is saved,
// and the stretch reads fewer pixels); the HIMETRIC size stays the photo's own.
NeededSize PhotoNeeds(int32_t box_width, int32_t box_height) {
  return [box_width, box_height](int32_t width, int32_t height) {
    const int32_t pw = HimetricToPixels(PixelsToHimetric(width));
    const int32_t ph = HimetricToPixels(PixelsToHimetric(height));
    if (pw <= 0 || ph <= 0) return PixelSize{width, height};
    return FitInBox(box_width, box_height, pw, ph);
  };
}

constexpr int32_t kNumberOffset = 5;  // the debug number's distance from the box's corner

}  // namespace

void TemplateFrame::DrawPhotos(int32_t xlid, const PhotoSlots& photoSlots) {
  const std::array<Box, 6> boxes = PhotoBoxes(layout(), canvasWidth, featuresBottom);
  for (size_t box = 1; box < photoSlots.size(); ++box) {
    if (photoSlots[box] < 0) continue;
    const Box& b = boxes[box];
    DrawPhoto(xlid, photoSlots[box], b.left, b.top, b.right, b.bottom);
  }
}

void TemplateFrame::DrawPhoto(int32_t xlid, int32_t n, int32_t left, int32_t top, int32_t right,
                              int32_t bottom) {
  const int64_t bw = int64_t{right} - left;
  const int64_t bh = int64_t{bottom} - top;
  // A box squeezed to nothing (layout 01's lower row below a long feature list) shows nothing;
  // drawing into it would land outside it, mirrored.
  if (bw <= 0 || bh <= 0) return;

  const std::string path = PhotoPath(xlid, n);
  if (!IsOrdinaryFile(path)) {
    LogError(0, "Image Missing: " + IntText(xlid) + "-" + IntText(n) + ".jpg");
    return;
  }
  // The photo is stretched into its box as its rows are decoded, a band at a time, never held
  // whole: the same pixels as a StretchBlt of the whole bitmap.
  canvas.SetStretchBltMode(HALFTONE);
  std::unique_ptr<RowStretch> stretch;
  LoadPictureRows(
      path, PhotoNeeds(static_cast<int32_t>(bw), static_cast<int32_t>(bh)),
      [&](const PictureShape& photo) {
        const int32_t pw = HimetricToPixels(photo.himetric_width);
        const int32_t ph = HimetricToPixels(photo.himetric_height);
        if (pw <= 0 || ph <= 0) RaiseRunError(kErrInvalidPicture);
        const PixelSize fit = FitInBox(bw, bh, pw, ph);
        const int64_t w = fit.width, h = fit.height;
        // A photo decoded at a reduced scale is stretched from its own, smaller rows.
        const bool reduced = photo.scale_denom != 1;
        stretch = std::make_unique<RowStretch>(
            canvas, static_cast<int>(left + (bw - w) / 2), static_cast<int>(top + (bh - h) / 2),
            static_cast<int>(w), static_cast<int>(h), photo.width, photo.height, 0, 0,
            reduced ? photo.width : pw, reduced ? photo.height : ph);
      },
      [&](const uint8_t* row) { stretch->PushRow(row); });

  if (options.debugMode) {
    canvas.MoveToEx(left, top);
    canvas.LineTo(right, top);
    canvas.LineTo(right, bottom);
    canvas.LineTo(left, bottom);
    canvas.LineTo(left, top);
    canvas.SetTextColor(RGB(255, 0, 0));
    canvas.TextOutA(left + kNumberOffset, top + kNumberOffset, IntText(n));
    canvas.SetTextColor(RGB(0, 0, 0));
  }
}

}  // namespace fm

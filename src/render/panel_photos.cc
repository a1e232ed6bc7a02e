// The photo panel: up to five listing photos, each fitted into its box keeping its proportions
// and centred there. Under the layout's below_features rule the medium box and the bottom row
// move down when the feature list runs long; the boxes are otherwise its table's numbers.
#include "render/panel_photos.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "base/files.h"
#include "base/numeric.h"
#include "base/run_error.h"
#include "codec/picture.h"
#include "config/error_log.h"
#include "surface/draw_helpers.h"
#include "surface/picture_clip.h"
#include "surface/stretch.h"

namespace fm {

namespace {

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

// The pixels of a rectangle of a picture (its part on the picture), kept to be put back.
class SavedPixels {
 public:
  void Keep(const RgbImage& image, int x, int y, int w, int h) {
    clip_ = ClipToPicture(image, x, y, w, h);
    if (clip_.empty()) return;
    const size_t row_bytes = static_cast<size_t>(clip_.x1 - clip_.x0) * 3;
    pixels_.resize(row_bytes * static_cast<size_t>(clip_.y1 - clip_.y0));
    uint8_t* to = pixels_.data();
    for (int row = clip_.y0; row < clip_.y1; ++row, to += row_bytes) {
      std::memcpy(to, image.at(clip_.x0, row), row_bytes);
    }
  }
  void Restore(RgbImage& image) const {
    if (clip_.empty()) return;
    const size_t row_bytes = static_cast<size_t>(clip_.x1 - clip_.x0) * 3;
    const uint8_t* from = pixels_.data();
    for (int row = clip_.y0; row < clip_.y1; ++row, from += row_bytes) {
      std::memcpy(image.at(clip_.x0, row), from, row_bytes);
    }
  }

 private:
  Clip clip_{0, 0, 0, 0};
  PixelBuffer pixels_;
};

}  // namespace

void LogMissingPhoto(const ListingSheet& sheet, int32_t n) {
  LogFileScope file(sheet.PhotoPath(n));
  LogError(0, "Image Missing: " + IntText(sheet.key) + "-" + IntText(n) + ".jpg");
}

bool IsUndrawablePhoto(const RunError& e) {
  return e.number() == kErrInvalidPicture || e.number() == kErrPathAccess;
}

void LogUndrawablePhoto(const std::string& path, const RunError& e, const std::string& whose) {
  const std::string reason = e.reason().empty() ? std::string("no reason given") : e.reason();
  LogFileScope file(path);
  LogError(e.number(), e.description() + ": " + path + " (" + reason + ") [" + whose + "]");
}

PhotoBoxes PhotoBoxesOf(const PhotoStyle& style, int32_t width, int32_t featuresBottom) {
  // The bottom row: three boxes of equal width a between the margins, with two gaps.
  const int32_t m = style.row_margin;
  const int32_t g = style.row_gap;
  const int32_t a = (width - 2 * m - 2 * g) / 3;
  PhotoBox medium = style.medium;
  int32_t top = style.row_highest_top;
  if (style.boxes == PhotoBoxesRule::kBelowFeatures) {
    const int64_t below = int64_t{featuresBottom} + style.row_below_features;
    if (below >= top) top = static_cast<int32_t>(below);
    medium.bottom = top - style.medium_above_row;
  }
  return {{{0, 0, 0, 0},
           style.large,
           medium,
           {m, top, a + m, style.row_bottom},
           {a + m + g, top, 2 * a + m + g, style.row_bottom},
           {width - a - m, top, width - m, style.row_bottom}}};
}

void DrawPhotos(Page& page, const PhotoStyle& style, const PhotoSlots& photoSlots) {
  const PhotoBoxes boxes = PhotoBoxesOf(style, page.width, page.featuresBottom);
  // The boxes as they are with no feature list pushing them down.
  const PhotoBoxes whole = PhotoBoxesOf(style, page.width, 0);
  for (size_t box = 1; box < photoSlots.size(); ++box) {
    if (photoSlots[box] < 0) continue;
    const PhotoBox& b = boxes[box];
    // A photo squeezed below half its box's height would be a sliver: it is left out, with the
    // line a missing photo gives.
    if ((int64_t{b.bottom} - b.top) * 2 < int64_t{whole[box].bottom} - whole[box].top) {
      LogMissingPhoto(page.sheet, photoSlots[box]);
      continue;
    }
    DrawPhoto(page, photoSlots[box], b.left, b.top, b.right, b.bottom);
  }
}

void DrawPhoto(Page& page, int32_t n, int32_t left, int32_t top, int32_t right, int32_t bottom) {
  Canvas& canvas = page.canvas;
  const int32_t xlid = page.sheet.key;
  const int64_t bw = int64_t{right} - left;
  const int64_t bh = int64_t{bottom} - top;

  const std::string path = page.sheet.PhotoPath(n);
  // A photo whose folder this user may not search is there for all we know: it goes on to the
  // loader, which fails it with the reason, instead of being called missing.
  if (!IsOrdinaryFile(path) && !LookupDenied(path)) return LogMissingPhoto(page.sheet, n);
  LogFileScope file(path);
  // A box squeezed to nothing (layout 01's lower row below a long feature list) shows nothing;
  // drawing into it would land outside it, mirrored.
  if (bw <= 0 || bh <= 0) return;

  // The photo is stretched into its box as its rows are decoded, a band at a time, never held
  // whole: the same pixels as a StretchBlt of the whole bitmap. The part of the canvas it covers
  // is kept first, to be put back should the photo turn out broken after rows were drawn.
  canvas.SetStretchBltMode(HALFTONE);
  std::unique_ptr<RowStretch> stretch;
  SavedPixels covered;
  try {
    LoadPictureRows(
        path, PhotoNeeds(static_cast<int32_t>(bw), static_cast<int32_t>(bh)),
        [&](const PictureShape& photo) {
          const int32_t pw = HimetricToPixels(photo.himetric_width);
          const int32_t ph = HimetricToPixels(photo.himetric_height);
          if (pw <= 0 || ph <= 0) RaiseRunError(kErrInvalidPicture, "no size");
          const PixelSize fit = FitInBox(bw, bh, pw, ph);
          const int64_t w = fit.width, h = fit.height;
          const int x = static_cast<int>(left + (bw - w) / 2);
          const int y = static_cast<int>(top + (bh - h) / 2);
          covered.Keep(canvas.image(), x, y, static_cast<int>(w), static_cast<int>(h));
          // A photo decoded at a reduced scale is stretched from its own, smaller rows.
          const bool reduced = photo.scale_denom != 1;
          stretch = std::make_unique<RowStretch>(
              canvas.image(), x, y, static_cast<int>(w), static_cast<int>(h), photo.width, photo.height, 0,
              0, reduced ? photo.width : pw, reduced ? photo.height : ph);
        },
        [&](const uint8_t* row) { stretch->PushRow(row); }, PictureOrientation::kUpright);
  } catch (const RunError& e) {
    if (!IsUndrawablePhoto(e)) throw;
    stretch.reset();
    covered.Restore(canvas.image());
    LogUndrawablePhoto(path, e, "listing " + IntText(xlid) + ", photo " + IntText(n));
    return;
  }

  if (page.options.debugMode) {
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

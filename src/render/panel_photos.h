// The photo panel: up to five listing photos, each fitted into its box keeping its proportions
// and centred there.
#pragma once

#include <array>
#include <cstdint>

#include "render/page.h"

namespace fm {

struct PhotoBox {
  int32_t left;
  int32_t top;
  int32_t right;
  int32_t bottom;
};

// Boxes 1 to 5; index 0 is unused.
using PhotoBoxes = std::array<PhotoBox, 6>;

// Photo number per photo box (index 1 to 5; -1 empty; index 0 never drawn).
using PhotoSlots = std::array<int32_t, 6>;

struct PhotoStyle;
// The boxes of a page `width` wide whose feature list ended at `featuresBottom`.
using PhotoBoxesOf = PhotoBoxes (*)(const PhotoStyle& style, int32_t width, int32_t featuresBottom);

struct PhotoStyle {
  PhotoBoxesOf boxes;
  PhotoBox large;   // box 1
  PhotoBox medium;  // box 2 (its bottom is worked out when the row moves)
  // The bottom row, three boxes of equal width across the page: its top, or the highest top when
  // it moves below the feature list, and its bottom.
  int32_t row_highest_top;
  int32_t row_below_features;  // the gap kept under the feature list when the row moves
  int32_t row_bottom;
};

// The medium box and the bottom row move down when the feature list runs long: the row starts
// at row_highest_top, or row_below_features under the list when that is lower, and the medium
// box ends a gap above it.
PhotoBoxes PhotoBoxesBelowFeatures(const PhotoStyle& style, int32_t width, int32_t featuresBottom);
// Every box where the style puts it, whatever the feature list.
PhotoBoxes FixedPhotoBoxes(const PhotoStyle& style, int32_t width, int32_t featuresBottom);

// Draws the photo of each filled slot into its box.
void DrawPhotos(Page& page, const PhotoStyle& style, const PhotoSlots& photoSlots);

// Photo `n` of the listing fitted into the box; a missing photo is logged ("Image Missing:
// <xlid>-<n>.jpg") and leaves the box empty, as does a box squeezed to nothing. With the debug
// option the box is outlined and numbered.
void DrawPhoto(Page& page, int32_t n, int32_t left, int32_t top, int32_t right, int32_t bottom);

}  // namespace fm

// The photo panel: up to five listing photos, each fitted into its box keeping its proportions
// and centred there.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "base/run_error.h"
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

// Where the medium box and the bottom row stand.
enum class PhotoBoxesRule {
  kBelowFeatures,  // below_features: the medium box and the bottom row move down when the
                   // feature list runs long: the row starts at row_highest_top, or
                   // row_below_features under the list when that is lower, and the medium box
                   // ends medium_above_row above it
  kFixed,          // fixed: every box where the style puts it, whatever the feature list
};

struct PhotoStyle {
  PhotoBoxesRule boxes;
  PhotoBox large;   // box 1
  PhotoBox medium;  // box 2 (its bottom is worked out when the row moves)
  // The bottom row, three boxes of equal width across the page: its top, or the highest top when
  // it moves below the feature list, and its bottom.
  int32_t row_highest_top;
  int32_t row_below_features;  // the gap kept under the feature list when the row moves
  int32_t row_bottom;
  int32_t row_margin;        // between the page's edges and the outer boxes of the row
  int32_t row_gap;           // between the boxes of the row
  int32_t medium_above_row;  // between the medium box and the row when the row moves
};

// The boxes of a page `width` wide whose feature list ended at `featuresBottom`.
PhotoBoxes PhotoBoxesOf(const PhotoStyle& style, int32_t width, int32_t featuresBottom);

// Draws the photo of each filled slot into its box.
void DrawPhotos(Page& page, const PhotoStyle& style, const PhotoSlots& photoSlots);

// Photo `n` of the listing, turned upright as its EXIF orientation says, fitted into the box. A
// missing photo is logged ("Image Missing: <xlid>-<n>.jpg") and leaves the box empty, also when
// the box is squeezed to nothing (which otherwise draws nothing). A photo that is no picture we
// can draw (cut short, of another format, of absurd dimensions) leaves the box as the background
// had it, even when part of it was drawn already, and is logged ("Invalid picture: <path>
// (<reason>) [listing <xlid>, photo <n>]"). With the debug option a drawn box is outlined and
// numbered.
void DrawPhoto(Page& page, int32_t n, int32_t left, int32_t top, int32_t right, int32_t bottom);

// The line of a photo not drawn for want of its file or of room: "Image Missing: <xlid>-<n>.jpg",
// its copy on standard error naming the path it was looked for at.
void LogMissingPhoto(const ListingSheet& sheet, int32_t n);

// A photo from outside the site (a listing's, an agent's) that is there but is no picture we can
// draw, or that this user may not read (an upload folder's wrong umask): its place is left
// empty, as for a missing photo, instead of the drawing ending. Memory running out still ends the
// drawing.
bool IsUndrawablePhoto(const RunError& e);
// The error log's line for such a photo: "Invalid picture: <path> (<reason>) [<whose>]", or
// "Path/File access error: <path> (permission denied) [<whose>]".
void LogUndrawablePhoto(const std::string& path, const RunError& e, const std::string& whose);

}  // namespace fm

// The brochure data file: an HTML file of hidden form inputs that holds a brochure's feature texts
// and its choice of listing photos. Where it lives, how a line is read, and the three tables that
// the drawing takes from it.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "listing/listing_sheet.h"

namespace fm {

// How "feat" fields become the feature list.
enum class FeatureRule {
  kFileOrder,  // every "feat" field in file order, blank values kept (layout 01)
  kNumbered,   // "featN" at index N, later fields replace earlier ones, blanks removed (layout 02)
};

// How many features of a list a data file's tables keep (no page shows more than about fifty).
inline constexpr size_t kKeptFeatures = 2000;
// How much of one feature's text is kept: a page never shows more than a few thousand characters
// of its list, so a longer feature is left out whole either way.
inline constexpr size_t kKeptFeatureBytes = size_t{64} << 10;

struct BrochureData {
  std::vector<std::string> features;
  // Features with text past the first kKeptFeatures of the list, counted but not kept: far more
  // than any page shows, a data file of a million feature lines is not held in memory.
  size_t features_not_kept = 0;
  // Photo number -> photo box (0 or less: not shown). Only the numbers the file names are held,
  // so a number of any size costs one entry. Numbers are whole (rounded half to even) and never
  // negative; they are kept as doubles because a file may write numbers past any integer type.
  std::map<double, int32_t> ind;
  std::vector<int32_t> map;  // photo numbers offered for the boxes, in file order

  // Whether the file names a photo number above 0, which is what puts the photo panel to work.
  bool names_photo_boxes() const { return !ind.empty() && ind.rbegin()->first >= 1; }
  // The box of photo `number`; 0 when the file gives it none.
  int32_t BoxOf(int32_t number) const {
    auto it = ind.find(number);
    return it == ind.end() ? 0 : it->second;
  }
};

// The listing's folder of brochure data under `doc` (the "doc path" folder; BrochureDataFolder:
// named by the last two digits of the key, or the sample listings' shared folder) +
// `brochure_name`, appended unchanged.
std::string BrochureDataPath(const std::string& doc, const ListingIdentity& listing,
                             const std::string& brochure_name);

// The first name="..." and value="..." of a line (attribute words in any case), the value with
// its character references (decimal or "x" and hexadecimal) decoded as UTF-8. Both are set, to ""
// when absent.
void HiddenFieldValue(std::string_view line, std::string* name, std::string* value);

// Builds the tables from a data file's text. Lines end at CR LF, lone CR or lone LF; only lines
// that contain type="hidden" are read. Throws RunError 9 for a number after "ind" (or after
// "feat" under kNumbered) that is negative or not a finite number.
// The file's bytes are read as UTF-8 after a byte-order mark or when they are well-formed UTF-8,
// otherwise as Windows-1252 (see TextFileToUtf8); the texts it gives are UTF-8.
BrochureData ParseBrochureData(std::string_view text, FeatureRule rule);

// Reads the file at `path` and parses it. Throws RunError when it cannot be read.
BrochureData ReadBrochureData(const std::string& path, FeatureRule rule);

}  // namespace fm

// The brochure frame shared by both layouts: the background picture that is the canvas, the
// drawing order, the save of the full-size brochure and of the one-sixth-size thumbnail, and the
// one error handler that guards a drawing. The panels are members of this class, each defined in
// a file of its own (panel_*.cc); they draw on `canvas` and read the members below.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/run_error.h"
#include "codec/image.h"
#include "config/settings.h"
#include "render/brochure_data.h"
#include "render/brochure_files.h"
#include "render/draw_context.h"
#include "render/draw_options.h"
#include "render/layout.h"
#include "render/page.h"
#include "surface/canvas.h"

namespace fm {

// Boxes from the ind table and the map list: each offered photo m with ind[m] > 0 goes into box
// ind[m], a later one replacing an earlier one. A box number above 5 throws RunError 9.
PhotoSlots BuildPhotoSlots(const BrochureData& data);

class TemplateFrame {
  DrawContext& context_;  // first: the background is read with its settings

 public:
  // Loads the layout's background picture; its pixels become the canvas. A missing picture is
  // logged ("Image Missing: .\template01.jpg"), one that cannot be loaded is logged with its
  // error; in both cases the frame has no canvas and drawTemplate does nothing. The table is
  // the registry's (FindLayout) and outlives the frame, as `context` (the request's settings,
  // catalog, web root and options) does.
  TemplateFrame(const LayoutTable& table, DrawContext& context);
  ~TemplateFrame();
  TemplateFrame(const TemplateFrame&) = delete;
  TemplateFrame& operator=(const TemplateFrame&) = delete;

  // Draws the listing's brochure in the steps of the layout's order, saves it and the thumbnail.
  // Never throws: a failure writes one error-log line ending " [in drawTemplate]", and then no
  // thumbnail is left behind.
  void drawTemplate(int32_t xlid, const std::string& brochureName);

  const LayoutTable& table() const { return table_; }
  bool has_canvas() const { return canvasWidth > 0 && canvasHeight > 0; }

  // Switches the caller sets before drawTemplate, and the paths it reads after.
  bool makeThumbnail = true;
  // A one-page US Letter PDF holding the full-size JPEG's bytes, saved beside it under the same
  // name with ".pdf". The driver sets it from the "write pdf" setting.
  bool writePdf = false;
  std::string ThumbnailPath;  // chosen in TempPath when empty
  // The full-size brochure once it is saved under its name; empty when none was saved.
  std::string BrochureFile;

  // State the panels share. The canvas holds the background's own pixels; canvasWidth and
  // canvasHeight are its size as the picture reports it (HIMETRIC turned back into pixels), which
  // for very large pictures may be one more than the bitmap.
  Canvas canvas;
  int32_t featuresBottom = 0;  // y below the feature list; set by DrawFeatures
  int32_t canvasWidth = 0;
  int32_t canvasHeight = 0;

  // The page of the listing `sheet` describes, as the panels see it.
  Page PageFor(const ListingSheet& sheet);

  // The panels, each in the style of this frame's layout table, printing what `sheet` holds
  // (none of them asks the catalog). Each draws on `canvas` and may throw RunError, which ends
  // the drawing; a missing picture is logged by the panel and drawing goes on. `not_kept`:
  // features with text past those given (BrochureData::features_not_kept).
  void DrawFeatures(const ListingSheet& sheet, const std::vector<std::string>& features,
                    size_t not_kept = 0);
  void DrawListingFacts(const ListingSheet& sheet);
  void DrawNetworkInfo(const ListingSheet& sheet);
  void DrawContact(const ListingSheet& sheet);
  void DrawAddress(const ListingSheet& sheet);
  void DrawWebAddress(const ListingSheet& sheet);
  void DrawLogo(const ListingSheet& sheet);
  void DrawQrCode(const ListingSheet& sheet);
  void DrawPhotos(const ListingSheet& sheet, const PhotoSlots& photoSlots);
  void DrawPhoto(const ListingSheet& sheet, int32_t n, int32_t left, int32_t top, int32_t right,
                 int32_t bottom);

  // Saves the thumbnail of the page as it is at ThumbnailPath (a freshly claimed name in
  // TempPath when empty), finishing the one begun while the brochure was saved.
  void SaveThumbnail();

  // What the request gives the drawing.
  DrawContext& context() const { return context_; }
  // The saves of this frame (tests put their own writers there).
  BrochureFiles& files() { return files_; }

 private:
  void DrawSteps(int32_t xlid, const std::string& brochureName);
  void RunPanel(Panel panel, const ListingSheet& sheet);
  void SaveBrochure(int32_t xlid, const std::string& brochureName);
  const LayoutTable& table_;
  BrochureFiles files_;
};

// What the drawing of a brochure in `table`'s layout reads of its listing, in the order its
// steps print it: the steps that run for these options and a data file that does or does not
// list features, where the photos lie when the data file puts `photos` in boxes.
SheetRequest SheetRequestOf(const LayoutTable& table, const DrawOptions& options,
                            bool features_listed, bool photos);

// Whether a brochure name, once every "../VIDURERIVOZ/" is taken out, still has a ".." part (one
// between "/" or "\" separators, or at either end); such a name is refused.
bool HasParentPart(const std::string& name);

}  // namespace fm

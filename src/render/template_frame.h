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
#include "surface/canvas.h"
#include "render/draw_options.h"
#include "render/layout.h"
#include "render/page.h"

namespace fm {

// Boxes from the ind table and the map list: each offered photo m with ind[m] > 0 goes into box
// ind[m], a later one replacing an earlier one. A box number above 5 throws RunError 9.
PhotoSlots BuildPhotoSlots(const BrochureData& data);

class TemplateFrame {
 public:
  // Loads the layout's background picture; its pixels become the canvas. A missing picture is
  // logged ("Image Missing: .\template01.jpg"), one that cannot be loaded is logged with its
  // error; in both cases the frame has no canvas and drawTemplate does nothing. The table is
  // the registry's (FindLayout) and outlives the frame.
  explicit TemplateFrame(const LayoutTable& table);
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
  DrawOptions options;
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
  int32_t listingXlid = 0;  // the listing being drawn, set before the data file is read

  // The page of the listing `xlid` as the panels see it.
  Page PageFor(int32_t xlid);

  // The panels, each in the style of this frame's layout table. Each draws
  // on `canvas` and may throw RunError, which ends the drawing; a missing picture is logged by
  // the panel and drawing goes on. The feature block, the logo, the agent decision and the
  // listing column read the listing of listingXlid.
  // `not_kept`: features with text past those given (BrochureData::features_not_kept).
  void DrawFeatures(const std::vector<std::string>& features, size_t not_kept = 0);
  void DrawListingFacts(int32_t xlid);
  void DrawNetworkInfo(int32_t xlid);
  void DrawContact(int32_t xlid);
  void DrawAddress(int32_t xlid);
  void DrawWebAddress(int32_t xlid);
  void DrawLogo(int32_t xlid);
  void DrawQrCode(int32_t xlid);
  void DrawPhotos(int32_t xlid, const PhotoSlots& photoSlots);
  void DrawPhoto(int32_t xlid, int32_t n, int32_t left, int32_t top, int32_t right, int32_t bottom);
  bool ShowAgentInfo();                                      // the agent variant of the contact
  std::string ListingFieldValue(const std::string& column);  // reads listingXlid

  // Saves the thumbnail of the page as it is at ThumbnailPath (a freshly claimed name in
  // TempPath when empty), finishing the one begun while the brochure was saved.
  void SaveThumbnail();

 private:
  void DrawSteps(int32_t xlid, const std::string& brochureName);
  // Whether a step of the order runs for this request and a data file that does or does not
  // list features.
  bool StepRuns(const Step& step, bool features_listed) const;
  void RunPanel(Panel panel, int32_t xlid);
  void SaveBrochure(int32_t xlid, const std::string& brochureName);
  const LayoutTable& table_;
  BrochureFiles files_;
};

// Whether a brochure name, once every "../VIDURERIVOZ/" is taken out, still has a ".." part (one
// between "/" or "\" separators, or at either end); such a name is refused.
bool HasParentPart(const std::string& name);

}  // namespace fm

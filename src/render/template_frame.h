// The brochure frame shared by both layouts: the background picture that is the canvas, the
// drawing order, the save of the full-size brochure and of the one-sixth-size thumbnail, and the
// one error handler that guards a drawing. The panels are members of this class, each defined in
// a file of its own (panel_*.cc); they draw on `canvas` and read the members below.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/run_error.h"
#include "codec/image.h"
#include "codec/image_writer.h"
#include "config/settings.h"
#include "render/brochure_data.h"
#include "surface/canvas.h"
#include "surface/stretch.h"
#include "render/draw_options.h"
#include "render/layout.h"
#include "render/page.h"

namespace fm {

// The page is US Letter (8.5 x 11 inches): the full-size brochure, 2550 x 3300 pixels, states 300
// dots per inch and the one-sixth-size thumbnail 50, so that both print at the page's size.
constexpr int32_t kBrochureDotsPerInch = 300;
constexpr int32_t kThumbnailDotsPerInch = 50;
// US Letter in PDF points (1/72 inch).
constexpr int32_t kLetterWidthPoints = 612;
constexpr int32_t kLetterHeightPoints = 792;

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

  // Stretches the whole canvas (HALFTONE) to canvasWidth / 6 x canvasHeight / 6 and saves it at
  // ThumbnailPath (a freshly claimed name in TempPath when empty), JPEG quality 85.
  void SaveThumbnail();

  // Saves `picture` as a JPEG at `path` stating `dots_per_inch`; when the writer fails, through a
  // BMP beside it and the BMP-to-JPEG converter (quality 90). Throws RunError unless a whole JPEG
  // stands at `path`. `rows_read` follows the encoder down the picture (see RowsRead).
  static void SavePicture(const RgbImage& picture, const std::string& path, int32_t quality,
                          const RowsRead& rows_read = nullptr,
                          int32_t dots_per_inch = kScreenDotsPerInch);

  // Writes at `pdfPath` a US Letter PDF holding the JPEG at `jpegPath` as it is. Throws RunError
  // (no file left at `pdfPath`) when the JPEG cannot be read or the PDF cannot be written.
  static void SavePdf(const std::string& jpegPath, const std::string& pdfPath);

  // Test hook: the writer the save step tries first (cGdiPlus::PictureToFile by default); an
  // empty function restores the default.
  using PictureWriter = std::function<int32_t(const RgbImage&, const std::string&, int32_t)>;
  static void SetPictureWriterForTesting(PictureWriter writer);
  // Test hook: the PDF writer (WriteJpegPagePdf on a US Letter page by default); an empty
  // function restores the default.
  using PdfWriter = std::function<int32_t(std::string_view jpeg, const std::string& path)>;
  static void SetPdfWriterForTesting(PdfWriter writer);

 private:
  void DrawSteps(int32_t xlid, const std::string& brochureName);
  // Whether a step of the order runs for this request and a data file that does or does not
  // list features.
  bool StepRuns(const Step& step, bool features_listed) const;
  void RunPanel(Panel panel, int32_t xlid);
  void SaveBrochure(int32_t xlid, const std::string& brochureName);
  // Sets up the thumbnail's canvas and its stretch from the page, no row made yet.
  void StartThumbnail();

  const LayoutTable& table_;
  std::string claimed_thumbnail_;  // a name this run claimed and has not yet filled
  std::unique_ptr<Canvas> thumbnail_;
  std::unique_ptr<RowStretch> thumbnail_rows_;
};

// Whether a brochure name, once every "../VIDURERIVOZ/" is taken out, still has a ".." part (one
// between "/" or "\" separators, or at either end); such a name is refused.
bool HasParentPart(const std::string& name);

}  // namespace fm

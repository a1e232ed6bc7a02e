// The files a drawing leaves: the full-size brochure (and its PDF) renamed into the listing's
// brochure folder, and the one-sixth-size thumbnail the driver streams back.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "codec/image.h"
#include "codec/image_writer.h"
#include "surface/canvas.h"
#include "surface/stretch.h"

namespace fm {

// The page is US Letter (8.5 x 11 inches): the full-size brochure, 2550 x 3300 pixels, states 300
// dots per inch and the one-sixth-size thumbnail 50, so that both print at the page's size.
constexpr int32_t kBrochureDotsPerInch = 300;
constexpr int32_t kThumbnailDotsPerInch = 50;
// US Letter in PDF points (1/72 inch).
constexpr int32_t kLetterWidthPoints = 612;
constexpr int32_t kLetterHeightPoints = 792;

// The page being saved: its canvas and its size as the background picture reports it, which for
// very large pictures may be one more than the bitmap.
struct PageToSave {
  const Canvas& canvas;
  int32_t width;
  int32_t height;
};

// The saves of one drawing. The thumbnail is made from the page's rows as the brochure's encoder
// reads them, so the saver keeps it between the two saves.
class BrochureFiles {
 public:
  BrochureFiles();
  ~BrochureFiles();
  BrochureFiles(const BrochureFiles&) = delete;
  BrochureFiles& operator=(const BrochureFiles&) = delete;

  // Saves the page as the JPEG `target`, in `folder` (created when missing), and with `pdf` a US
  // Letter PDF beside it under the same name with ".pdf". Both are written under claimed names in
  // the hidden folder ".saving/" of `brochure_root` and renamed into place, so a reader never sees
  // half a file and what a killed run leaves is never served; each save first removes what is
  // older there than any save takes. With `thumbnail`, the thumbnail is begun from the page's rows
  // as they are encoded. Throws RunError (no new file left) when a file cannot be written.
  void SaveBrochure(const PageToSave& page, const std::string& brochure_root,
                    const std::string& folder, const std::string& target, bool pdf,
                    bool thumbnail);

  // Stretches the whole page (HALFTONE) to width / 6 x height / 6, or finishes the thumbnail
  // begun by SaveBrochure, and saves it at `path` (a freshly claimed name in `temp_folder` when
  // empty, written back), JPEG quality 85.
  void SaveThumbnail(const PageToSave& page, std::string& path, const std::string& temp_folder);

  // Removes a thumbnail name this drawing claimed and did not fill, which must not be streamed;
  // true when there was one.
  bool DropUnfilledThumbnail();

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
  // Sets up the thumbnail's canvas and its stretch from the page, no row made yet.
  void StartThumbnail(const PageToSave& page);

  std::string claimed_thumbnail_;  // a name this drawing claimed and has not yet filled
  std::unique_ptr<Canvas> thumbnail_;
  std::unique_ptr<RowStretch> thumbnail_rows_;
};

}  // namespace fm

#include "render/brochure_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <utility>

#include "base/files.h"
#include "base/run_error.h"
#include "base/text.h"
#include "codec/bmp_to_jpeg.h"
#include "codec/pdf_writer.h"
#include "codec/picture.h"
#include "config/error_log.h"

namespace fm {

namespace {

// The folder of the brochure folder where brochures are written before they are renamed into
// place, and the age past which a file there is a killed run's: a save takes seconds.
constexpr char kClaimFolder[] = ".saving/";
constexpr int64_t kStaleClaimSeconds = 300;

BrochureFiles::PictureWriter& WriterHook() {
  static BrochureFiles::PictureWriter writer;
  return writer;
}

BrochureFiles::PdfWriter& PdfHook() {
  static BrochureFiles::PdfWriter writer;
  return writer;
}

int32_t WritePicture(const RgbImage& picture, const std::string& path, int32_t quality,
                     const RowsRead& rows_read, int32_t dots_per_inch) {
  if (WriterHook()) return WriterHook()(picture, path, quality);
  cGdiPlus gdip;
  gdip.jpegDotsPerInch = dots_per_inch;
  return gdip.PictureToFile(picture, path, quality, rows_read);
}

// A full-size JPEG is some megabytes; anything far larger is not one this program wrote.
constexpr size_t kMaxBrochureJpeg = size_t(256) << 20;

// A JPEG that was written to its end: a start-of-image marker first and an end-of-image marker
// last. A cut-short or empty file, or one of another format, fails.
bool IsWholeJpeg(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  unsigned char head[2], tail[2];
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= 4 &&
            ::pread(fd, head, 2, 0) == 2 && ::pread(fd, tail, 2, st.st_size - 2) == 2 &&
            head[0] == 0xFF && head[1] == 0xD8 && tail[0] == 0xFF && tail[1] == 0xD9;
  ::close(fd);
  return ok;
}

void RemoveFile(const std::string& path) {
  if (!path.empty()) ::unlink(path.c_str());
}

// The folder a path lies in, with its final "/".
std::string FolderOf(const std::string& path) { return path.substr(0, path.rfind('/') + 1); }

// Creates `folder` (one level) unless it is there; another run creating it first is fine.
void EnsureFolder(const std::string& folder) {
  if (FolderExists(folder)) return;
  if (::mkdir(folder.c_str(), 0755) != 0 && !(errno == EEXIST && FolderExists(folder))) {
    // Refused for want of permission, it is the folder it goes in that the user may not write.
    const int error = errno;
    RaisePathAccess(error == EACCES ? FolderOf(folder) : folder, error);
  }
}

// A rename into place refused for want of permission or of the folder itself is the folder's
// fault, and the line names the folder as a failed claim there would.
[[noreturn]] void RaiseRenameFailure(const std::string& target, int error) {
  RaisePathAccess(error == EACCES || error == ENOENT ? FolderOf(target) : target, error);
}

}  // namespace

BrochureFiles::BrochureFiles() = default;
BrochureFiles::~BrochureFiles() = default;

void BrochureFiles::SaveBrochure(const PageToSave& page, const std::string& brochure_root,
                                 const std::string& folder, const std::string& target, bool pdf,
                                 bool thumbnail) {
  {
    LogFileScope file(folder);
    EnsureFolder(folder);
  }
  LogFileScope file(target);
  // Written under a claimed name and renamed over the target, so that a reader never sees half
  // a picture. The claimed names lie in a hidden folder of the brochure folder, which the
  // published alias refuses, so that what a killed run leaves is never served as a brochure; the
  // next save removes what is older than any save takes. The name itself keeps ".jpg" (the
  // writer goes by the extension) and is not hidden (the writer checks for an ordinary file).
  const std::string claims = brochure_root + kClaimFolder;
  {
    LogFileScope claimed(claims);
    EnsureFolder(claims);
  }
  RemoveFilesOlderThan(claims, kStaleClaimSeconds);
  const std::string temp = ClaimFreshName(claims, ".jpg");
  // The thumbnail is made from the page's rows as the encoder reads them, while they are still
  // in the processor's cache, instead of in a second pass over the whole page.
  if (thumbnail) StartThumbnail(page);
  const RowsRead follow = [this](int32_t rows) {
    if (thumbnail_rows_ != nullptr) thumbnail_rows_->Advance(rows);
  };
  // The PDF, when asked for, is made from the saved JPEG's bytes and renamed into place just
  // before it: a failed write of either leaves no new file, and a reader never sees half of one.
  std::string temp_pdf;
  try {
    SavePicture(page.canvas.image(), temp, 95, follow, kBrochureDotsPerInch);
    if (pdf) {
      temp_pdf = ClaimFreshName(claims, ".pdf");
      SavePdf(temp, temp_pdf);
      const std::string pdf = StripExtension(target) + ".pdf";
      if (::rename(temp_pdf.c_str(), pdf.c_str()) != 0) RaiseRenameFailure(pdf, errno);
      temp_pdf.clear();
    }
    if (::rename(temp.c_str(), target.c_str()) != 0) RaiseRenameFailure(target, errno);
  } catch (...) {
    RemoveFile(temp);
    RemoveFile(temp_pdf);
    // A thumbnail begun beside a page that was not saved is not kept half made.
    thumbnail_rows_.reset();
    thumbnail_.reset();
    throw;
  }
}

void BrochureFiles::SaveThumbnail(const PageToSave& page, std::string& path,
                                  const std::string& temp_folder) {
  if (path.empty()) {
    LogFileScope folder(temp_folder);
    path = ClaimFreshName(temp_folder, ".jpg");
    claimed_thumbnail_ = path;
  }
  LogFileScope file(path);
  if (thumbnail_ == nullptr) StartThumbnail(page);
  thumbnail_rows_->Finish();
  // Done with once saved: a later thumbnail is made afresh from the page as it is then.
  const std::unique_ptr<Canvas> thumbnail = std::move(thumbnail_);
  thumbnail_rows_.reset();
  SavePicture(thumbnail->image(), path, 85, nullptr, kThumbnailDotsPerInch);
  claimed_thumbnail_.clear();
}

bool BrochureFiles::DropUnfilledThumbnail() {
  if (claimed_thumbnail_.empty()) return false;
  RemoveFile(claimed_thumbnail_);
  claimed_thumbnail_.clear();
  return true;
}

void BrochureFiles::StartThumbnail(const PageToSave& page) {
  const int32_t width = page.width / 6;
  const int32_t height = page.height / 6;
  thumbnail_ = std::make_unique<Canvas>(width, height);
  thumbnail_rows_ = std::make_unique<RowStretch>(thumbnail_->image(), 0, 0, width, height,
                                                 page.canvas.image(), 0, 0, page.width,
                                                 page.height);
}

void BrochureFiles::SavePicture(const RgbImage& picture, const std::string& path, int32_t quality,
                                const RowsRead& rows_read, int32_t dots_per_inch) {
  if (WritePicture(picture, path, quality, rows_read, dots_per_inch) != 0) {
    const std::string bmp = StripExtension(path) + ".bmp";
    if (SavePictureAsBmp(picture, bmp)) BmpToJpeg(bmp, path, 90, dots_per_inch);
    if (IsAnyFile(bmp)) RemoveFile(bmp);
  }
  // A picture that did not come out whole must not pass for a brochure or be streamed.
  if (!IsWholeJpeg(path)) RaiseRunError(kErrPathAccess);
}

void BrochureFiles::SavePdf(const std::string& jpegPath, const std::string& pdfPath) {
  std::string jpeg;
  if (!ReadWholeFile(jpegPath, &jpeg, kMaxBrochureJpeg)) {
    RemoveFile(pdfPath);
    RaiseRunError(kErrPathAccess);
  }
  const int32_t status =
      PdfHook() ? PdfHook()(jpeg, pdfPath)
                : WriteJpegPagePdf(jpeg, pdfPath, kLetterWidthPoints, kLetterHeightPoints);
  if (status != 0) {
    // Whatever a failed writer left is not a PDF to keep.
    RemoveFile(pdfPath);
    RaiseRunError(kErrPathAccess);
  }
}

void BrochureFiles::SetPictureWriterForTesting(PictureWriter writer) {
  WriterHook() = std::move(writer);
}

void BrochureFiles::SetPdfWriterForTesting(PdfWriter writer) { PdfHook() = std::move(writer); }

}  // namespace fm

#include "render/template_frame.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <new>
#include <utility>

#include "base/files.h"
#include "base/numeric.h"
#include "base/text.h"
#include "codec/bmp_to_jpeg.h"
#include "codec/image_writer.h"
#include "codec/pdf_writer.h"
#include "codec/picture.h"
#include "config/error_log.h"
#include "listing/listing_field.h"
#include "surface/draw_helpers.h"
#include "render/layout_pictures.h"

namespace fm {

namespace {

constexpr char kSampleFolderPrefix[] = "../VIDURERIVOZ/";
// The folder of the brochure folder where brochures are written before they are renamed into
// place, and the age past which a file there is a killed run's: a save takes seconds.
constexpr char kClaimFolder[] = ".saving/";
constexpr int64_t kStaleClaimSeconds = 300;

TemplateFrame::PictureWriter& WriterHook() {
  static TemplateFrame::PictureWriter writer;
  return writer;
}

TemplateFrame::PdfWriter& PdfHook() {
  static TemplateFrame::PdfWriter writer;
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

// A failure as the lines that end a drawing give it: the description, and for a file that could
// not be read or written, which one and why ("Path/File access error (<path>: permission
// denied)"). The other failures keep the short line sites already match.
std::string LoggedFailure(const RunError& e) {
  if (e.number() != kErrPathAccess || e.reason().empty()) return e.description();
  return e.description() + " (" + e.reason() + ")";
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

PhotoSlots BuildPhotoSlots(const BrochureData& data) {
  PhotoSlots slots;
  slots.fill(-1);
  for (int32_t m : data.map) {
    if (m < 0) continue;
    const int32_t box = data.BoxOf(m);
    if (box <= 0) continue;
    if (box >= static_cast<int32_t>(slots.size())) {
      RaiseRunError(kErrSubscript);
    }
    slots[static_cast<size_t>(box)] = m;
  }
  return slots;
}

bool HasParentPart(const std::string& name) {
  std::string rest = ReplaceAll(name, kSampleFolderPrefix, "");
  size_t start = 0;
  while (true) {
    size_t end = rest.find_first_of("/\\", start);
    std::string_view part = std::string_view(rest).substr(
        start, end == std::string::npos ? std::string::npos : end - start);
    if (part == "..") return true;
    if (end == std::string::npos) return false;
    start = end + 1;
  }
}

TemplateFrame::TemplateFrame(const LayoutTable& table) : canvas(0, 0), table_(table) {
  const std::string path = Config().AppPath + table_.background;
  LogFileScope file(path);
  if (!IsOrdinaryFile(path)) {
    LogError(0, table_.missing_background);
    return;
  }
  // A background that cannot be loaded leaves the frame without a canvas, like a missing one,
  // so the request still ends in the warning redirect instead of a crash.
  try {
    Picture picture = LoadLayoutPicture(path);
    int32_t width = HimetricToPixels(picture.himetric_width);
    int32_t height = HimetricToPixels(picture.himetric_height);
    canvas = Canvas(std::move(picture.bitmap));
    canvasWidth = width;
    canvasHeight = height;
  } catch (const RunError& e) {
    LogError(e.number(), LoggedFailure(e) + " [in Class_Initialize]");
  } catch (const std::bad_alloc&) {
    LogError(kErrOutOfMemory, "Out of memory [in Class_Initialize]");
  }
  if (canvas.width() <= 0 || canvas.height() <= 0) {
    canvasWidth = 0;
    canvasHeight = 0;
  }
}

TemplateFrame::~TemplateFrame() = default;

void TemplateFrame::drawTemplate(int32_t xlid, const std::string& brochureName) {
  if (!has_canvas()) {
    // Nothing can be drawn or saved; an empty path sends the driver to its warning redirect.
    ThumbnailPath.clear();
    return;
  }
  int32_t number = 0;
  std::string description;
  try {
    DrawSteps(xlid, brochureName);
    return;
  } catch (const RunError& e) {
    number = e.number();
    description = LoggedFailure(e);
  } catch (const std::bad_alloc&) {
    number = kErrOutOfMemory;
    description = "Out of memory";
  } catch (const std::exception& e) {
    number = kErrInternal;
    description = std::string("Internal error: ") + e.what();
  } catch (...) {
    number = kErrInternal;
    description = "Internal error";
  }
  LogError(number, description + " [in drawTemplate]");
  // A thumbnail name this run claimed but never filled must not be streamed.
  if (!claimed_thumbnail_.empty()) {
    RemoveFile(claimed_thumbnail_);
    claimed_thumbnail_.clear();
    ThumbnailPath.clear();
  }
}

void TemplateFrame::DrawSteps(int32_t xlid, const std::string& brochureName) {
  if (brochureName.empty()) {
    if (makeThumbnail) SaveThumbnail();
    return;
  }
  // A name holding a NUL byte would reach the file system cut short, so it is refused too.
  bool refused = HasParentPart(brochureName) || brochureName.find('\0') != std::string::npos;
  std::string dataPath = refused ? std::string() : BrochureDataPath(xlid, brochureName);
  if (refused || !IsAnyFile(dataPath)) {
    LogFileScope file(refused ? Config().DocPath : dataPath);
    LogError(0, "Missing Brochure Data: " + IntText(xlid) + "\\" + brochureName);
    if (makeThumbnail) SaveThumbnail();
    return;
  }

  listingXlid = xlid;
  BrochureData data = [&] {
    LogFileScope file(dataPath);
    return ReadBrochureData(dataPath, table_.feature_rule);
  }();

  const bool features_listed = !data.features.empty();
  for (const Step& step : table_.order) {
    const bool runs = StepRuns(step, features_listed);
    switch (step.panel) {
      case Panel::kFeatures:
        if (runs) DrawFeatures(data.features, data.features_not_kept);
        // The list is not needed again.
        data.features = {};
        break;
      case Panel::kPhotos:
        if (runs && data.names_photo_boxes()) DrawPhotos(xlid, BuildPhotoSlots(data));
        break;
      default:
        if (runs) RunPanel(step.panel, xlid);
    }
  }
  data = BrochureData();

  SaveBrochure(xlid, brochureName);
  if (makeThumbnail) SaveThumbnail();
}

bool TemplateFrame::StepRuns(const Step& step, bool features_listed) const {
  switch (step.when) {
    case RunsWhen::kAlways:
      return true;
    case RunsWhen::kFeaturesListed:
      return features_listed;
    case RunsWhen::kNetworkShown:
      return !options.supressNetworkInfo;
  }
  return false;
}

void TemplateFrame::RunPanel(Panel panel, int32_t xlid) {
  switch (panel) {
    case Panel::kFeatures:
    case Panel::kPhotos:
      return;  // drawn from the data file, by DrawSteps
    case Panel::kListingFacts:
      return DrawListingFacts(xlid);
    case Panel::kNetworkInfo:
      return DrawNetworkInfo(xlid);
    case Panel::kContact:
      return DrawContact(xlid);
    case Panel::kAddress:
      return DrawAddress(xlid);
    case Panel::kWebAddress:
      return DrawWebAddress(xlid);
    case Panel::kLogo:
      return DrawLogo(xlid);
    case Panel::kQrCode:
      return DrawQrCode(xlid);
  }
}

Page TemplateFrame::PageFor(int32_t xlid) {
  return Page{canvas, canvasWidth, canvasHeight, featuresBottom, xlid, options};
}

void TemplateFrame::DrawFeatures(const std::vector<std::string>& features, size_t not_kept) {
  Page page = PageFor(listingXlid);
  featuresBottom = fm::DrawFeatures(page, table_.features, features, not_kept);
}

void TemplateFrame::DrawListingFacts(int32_t xlid) {
  Page page = PageFor(xlid);
  fm::DrawListingFacts(page, table_.facts);
}

void TemplateFrame::DrawNetworkInfo(int32_t xlid) {
  Page page = PageFor(xlid);
  fm::DrawNetworkInfo(page, table_.network);
}

void TemplateFrame::DrawContact(int32_t xlid) {
  Page page = PageFor(xlid);
  fm::DrawContact(page, table_.contact);
}

void TemplateFrame::DrawAddress(int32_t xlid) {
  Page page = PageFor(xlid);
  fm::DrawAddress(page, table_.address);
}

void TemplateFrame::DrawWebAddress(int32_t xlid) {
  Page page = PageFor(xlid);
  fm::DrawWebAddress(page, table_.web_address);
}

void TemplateFrame::DrawLogo(int32_t) {
  Page page = PageFor(listingXlid);
  fm::DrawLogo(page, table_.logo);
}

void TemplateFrame::DrawQrCode(int32_t xlid) {
  Page page = PageFor(xlid);
  fm::DrawQrCode(page, table_.qr);
}

void TemplateFrame::DrawPhotos(int32_t xlid, const PhotoSlots& photoSlots) {
  Page page = PageFor(xlid);
  fm::DrawPhotos(page, table_.photos, photoSlots);
}

void TemplateFrame::DrawPhoto(int32_t xlid, int32_t n, int32_t left, int32_t top, int32_t right,
                              int32_t bottom) {
  Page page = PageFor(xlid);
  fm::DrawPhoto(page, n, left, top, right, bottom);
}

bool TemplateFrame::ShowAgentInfo() { return fm::ShowAgentInfo(PageFor(listingXlid)); }

std::string TemplateFrame::ListingFieldValue(const std::string& column) {
  return ListingColumnText(listingXlid, column);
}

void TemplateFrame::SaveBrochure(int32_t xlid, const std::string& brochureName) {
  const std::string folder = Config().BrochurePath + IntText(xlid);
  {
    LogFileScope file(folder);
    EnsureFolder(folder);
  }
  std::string target = ReplaceAll(
      folder + "/" + StripExtension(brochureName) + table_.target_suffix, kSampleFolderPrefix, "");
  LogFileScope file(target);
  // Written under a claimed name and renamed over the target, so that a reader never sees half
  // a picture. The claimed names lie in a hidden folder of the brochure folder, which the
  // published alias refuses, so that what a killed run leaves is never served as a brochure; the
  // next save removes what is older than any save takes. The name itself keeps ".jpg" (the
  // writer goes by the extension) and is not hidden (the writer checks for an ordinary file).
  const std::string claims = Config().BrochurePath + kClaimFolder;
  {
    LogFileScope claimed(claims);
    EnsureFolder(claims);
  }
  RemoveFilesOlderThan(claims, kStaleClaimSeconds);
  const std::string temp = ClaimFreshName(claims, ".jpg");
  // The thumbnail is made from the page's rows as the encoder reads them, while they are still
  // in the processor's cache, instead of in a second pass over the whole page.
  if (makeThumbnail) StartThumbnail();
  const RowsRead follow = [this](int32_t rows) {
    if (thumbnail_rows_ != nullptr) thumbnail_rows_->Advance(rows);
  };
  // The PDF, when asked for, is made from the saved JPEG's bytes and renamed into place just
  // before it: a failed write of either leaves no new file, and a reader never sees half of one.
  std::string temp_pdf;
  try {
    SavePicture(canvas.image(), temp, 95, follow, kBrochureDotsPerInch);
    if (writePdf) {
      temp_pdf = ClaimFreshName(claims, ".pdf");
      SavePdf(temp, temp_pdf);
      const std::string pdf = StripExtension(target) + ".pdf";
      if (::rename(temp_pdf.c_str(), pdf.c_str()) != 0) RaiseRenameFailure(pdf, errno);
      temp_pdf.clear();
    }
    if (::rename(temp.c_str(), target.c_str()) != 0) RaiseRenameFailure(target, errno);
    BrochureFile = target;
  } catch (...) {
    RemoveFile(temp);
    RemoveFile(temp_pdf);
    // A thumbnail begun beside a page that was not saved is not kept half made.
    thumbnail_rows_.reset();
    thumbnail_.reset();
    throw;
  }
}

void TemplateFrame::SaveThumbnail() {
  if (ThumbnailPath.empty()) {
    LogFileScope folder(Config().TempPath);
    ThumbnailPath = ClaimFreshName(Config().TempPath, ".jpg");
    claimed_thumbnail_ = ThumbnailPath;
  }
  LogFileScope file(ThumbnailPath);
  if (thumbnail_ == nullptr) StartThumbnail();
  thumbnail_rows_->Finish();
  // Done with once saved: a later thumbnail is made afresh from the page as it is then.
  const std::unique_ptr<Canvas> thumbnail = std::move(thumbnail_);
  thumbnail_rows_.reset();
  SavePicture(thumbnail->image(), ThumbnailPath, 85, nullptr, kThumbnailDotsPerInch);
  claimed_thumbnail_.clear();
}

void TemplateFrame::StartThumbnail() {
  const int32_t width = canvasWidth / 6;
  const int32_t height = canvasHeight / 6;
  thumbnail_ = std::make_unique<Canvas>(width, height);
  thumbnail_rows_ = std::make_unique<RowStretch>(thumbnail_->image(), 0, 0, width, height, canvas.image(),
                                                 0, 0, canvasWidth, canvasHeight);
}

void TemplateFrame::SavePicture(const RgbImage& picture, const std::string& path, int32_t quality,
                                const RowsRead& rows_read, int32_t dots_per_inch) {
  if (WritePicture(picture, path, quality, rows_read, dots_per_inch) != 0) {
    const std::string bmp = StripExtension(path) + ".bmp";
    if (SavePictureAsBmp(picture, bmp)) BmpToJpeg(bmp, path, 90, dots_per_inch);
    if (IsAnyFile(bmp)) RemoveFile(bmp);
  }
  // A picture that did not come out whole must not pass for a brochure or be streamed.
  if (!IsWholeJpeg(path)) RaiseRunError(kErrPathAccess);
}

void TemplateFrame::SavePdf(const std::string& jpegPath, const std::string& pdfPath) {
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

void TemplateFrame::SetPictureWriterForTesting(PictureWriter writer) {
  WriterHook() = std::move(writer);
}

void TemplateFrame::SetPdfWriterForTesting(PdfWriter writer) { PdfHook() = std::move(writer); }

}  // namespace fm

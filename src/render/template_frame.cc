#include "render/template_frame.h"


#include <new>
#include <utility>

#include "base/files.h"
#include "base/numeric.h"
#include "base/text.h"
#include "codec/picture.h"
#include "config/error_log.h"
#include "listing/listing_field.h"
#include "surface/draw_helpers.h"
#include "render/layout_pictures.h"

namespace fm {

namespace {

constexpr char kSampleFolderPrefix[] = "../VIDURERIVOZ/";
// A failure as the lines that end a drawing give it: the description, and for a file that could
// not be read or written, which one and why ("Path/File access error (<path>: permission
// denied)"). The other failures keep the short line sites already match.
std::string LoggedFailure(const RunError& e) {
  if (e.number() != kErrPathAccess || e.reason().empty()) return e.description();
  return e.description() + " (" + e.reason() + ")";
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
  if (files_.DropUnfilledThumbnail()) ThumbnailPath.clear();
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

void TemplateFrame::SaveBrochure(int32_t xlid, const std::string& brochureName) {
  const std::string folder = Config().BrochurePath + IntText(xlid);
  const std::string target = ReplaceAll(
      folder + "/" + StripExtension(brochureName) + table_.target_suffix, kSampleFolderPrefix, "");
  files_.SaveBrochure(PageToSave{canvas, canvasWidth, canvasHeight}, Config().BrochurePath, folder,
                      target, writePdf, makeThumbnail);
  BrochureFile = target;
}

void TemplateFrame::SaveThumbnail() {
  files_.SaveThumbnail(PageToSave{canvas, canvasWidth, canvasHeight}, ThumbnailPath,
                       Config().TempPath);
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

}  // namespace fm

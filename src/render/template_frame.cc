/*
 * Turns a layout table into a finished brochure page: the constructor loads the background as the
 * canvas, and drawTemplate paints the panels over it and saves the result. The work runs in
 * DrawSteps, which reads the data file, then gathers what the panels print into one sheet, and
 * only then draws, in the table's order. SheetRequestOf walks the same steps beforehand to decide
 * what that sheet must hold. The panel methods share the canvas and featuresBottom, which the
 * features panel sets for the panels after it. Failures while loading or drawing end in the error
 * log, and drawTemplate clears the thumbnail path when there is no canvas or a claimed thumbnail
 * stayed unfilled.
 */
#include "render/template_frame.h"

#include <new>
#include <utility>

#include "base/files.h"
#include "base/numeric.h"
#include "base/text.h"
#include "codec/picture.h"
#include "config/error_log.h"
#include "listing/listing_paths.h"
#include "render/layout_pictures.h"
#include "surface/draw_helpers.h"

namespace fm {

namespace {

// A failure as the lines that end a drawing give it: the description, and for a file that could
// not be read or written, which one and why ("Path/File access error (<path>: permission
// denied)"). The other failures keep the short line sites already match.
std::string LoggedFailure(const RunError& e) {
  if (e.number() != kErrPathAccess || e.reason().empty()) return e.description();
  return e.description() + " (" + e.reason() + ")";
}

}  // namespace

// Inverts the data file's map into a table indexed by box. If the map holds 3 and BoxOf(3) is 2,
// slots[2] becomes 3. Boxes that nothing claims stay at -1, slot 0 among them because boxes of
// zero or less are skipped, and when two entries name the same box the later one wins.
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

// Compares whole path parts, split at either kind of slash: "a/../b" gives "a" and then "..", so
// it is true, while "a..b" is a single part and passes. The prefix goes first because SaveBrochure
// drops it from the target path too, and taking it out can itself bring two dots together.
bool HasParentPart(const std::string& name) {
  std::string rest = ReplaceAll(name, kSampleFolderPrefix, "");
  size_t start = 0;
  while (true) {
    size_t end = rest.find_first_of("/\\", start);
    std::string_view part = std::string_view(rest).substr(
        start, end == std::string::npos ? std::string::npos : end - start);
    if (part == "..") return true;
    if (end == std::string::npos) return false;
    // After a trailing slash, start equals the length of the string; substr still accepts that and
    // gives an empty part, and the loop then ends.
    start = end + 1;
  }
}

TemplateFrame::TemplateFrame(const LayoutTable& table, DrawContext& context)
    : context_(context), canvas(0, 0), table_(table) {
  const std::string path = context_.settings.AppPath + table_.background;
  LogFileScope file(path);
  if (!IsOrdinaryFile(path)) {
    LogError(0, table_.missing_background);
    return;
  }
  // A background that cannot be loaded leaves the frame without a canvas, like a missing one,
  // so the request still ends in the warning redirect instead of a crash.
  try {
    Picture picture = LoadLayoutPicture(path);
    // The page size comes from the HIMETRIC size, not from the bitmap, so it may differ from
    // canvas.width() when a picture holds fewer pixels than its full size. Locals hold it until
    // the canvas exists, so a failure in between leaves the size members as they were.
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
  // Keeps the size members in step with a canvas that has no pixels, whether loading failed or
  // gave an empty bitmap.
  if (canvas.width() <= 0 || canvas.height() <= 0) {
    canvasWidth = 0;
    canvasHeight = 0;
  }
}

TemplateFrame::~TemplateFrame() = default;

// Wraps DrawSteps so that nothing it throws reaches the caller. Each handler only notes a number
// and a text, and the single LogError call follows them. The bad_alloc handler must stay ahead of
// the std::exception one, its base class, or running out of memory would be logged as an internal
// error.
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

// A throw from any step skips everything after it, so a page whose panels failed part way is never
// saved as a brochure.
void TemplateFrame::DrawSteps(int32_t xlid, const std::string& brochureName) {
  // Without a data file name there is nothing to draw, and the thumbnail shows the canvas as it
  // stands.
  if (brochureName.empty()) {
    if (makeThumbnail) SaveThumbnail();
    return;
  }
  // A name holding a NUL byte would reach the file system cut short, so it is refused too.
  bool refused = HasParentPart(brochureName) || brochureName.find('\0') != std::string::npos;
  // The listing number decides the data file's folder: it is the first lookup.
  const Settings& settings = context_.settings;
  const DrawOptions& options = context_.options;
  const ListingIdentity listing =
      refused ? ListingIdentity{xlid, ""} : ReadListingIdentity(context_.catalog, xlid);
  std::string dataPath =
      refused ? std::string() : BrochureDataPath(settings.DocPath, listing, brochureName);
  // A refused name has an empty dataPath; testing refused first keeps that path from being looked
  // up.
  if (refused || !IsAnyFile(dataPath)) {
    LogFileScope file(refused ? settings.DocPath : dataPath);
    LogError(0, "Missing Brochure Data: " + IntText(xlid) + "\\" + brochureName);
    if (makeThumbnail) SaveThumbnail();
    return;
  }

  // The lambda ends the LogFileScope as soon as the read is over, while the data itself lives on.
  BrochureData data = [&] {
    LogFileScope file(dataPath);
    return ReadBrochureData(dataPath, table_.feature_rule);
  }();

  // Everything the panels print of the listing, read before the first is drawn.
  const bool features_listed = !data.features.empty();
  const bool photos = data.names_photo_boxes();
  const ListingSheet sheet =
      ReadListingSheet(context_.catalog, settings.SiteHost, context_.webRoot, listing,
                       SheetRequestOf(table_, options, features_listed, photos));

  for (const Step& step : table_.order) {
    // Uses the flag taken before the loop, because the features step empties data.features and a
    // later look at the list would find none. SheetRequestOf calls StepRuns with the same
    // arguments, so a step that runs here has had its parts requested.
    const bool runs = StepRuns(step, options, features_listed);
    switch (step.panel) {
      case Panel::kFeatures:
        if (runs) DrawFeatures(sheet, data.features, data.features_not_kept);
        // The list is not needed again.
        data.features = {};
        break;
      case Panel::kPhotos:
        if (runs && photos) DrawPhotos(sheet, BuildPhotoSlots(data));
        break;
      default:
        if (runs) RunPanel(step.panel, sheet);
    }
  }
  data = BrochureData();

  SaveBrochure(xlid, brochureName);
  if (makeThumbnail) SaveThumbnail();
}

// For listing 7 and a name "spring.txt", the target is BrochurePath, then "7/spring", then the
// table's suffix. BrochurePath is joined directly to the number, so it must bring its own
// separator. BrochureFile is set only once the save has returned, so a save that throws leaves it
// unchanged.
void TemplateFrame::SaveBrochure(int32_t xlid, const std::string& brochureName) {
  const std::string& brochures = context_.settings.BrochurePath;
  const std::string folder = brochures + IntText(xlid);
  const std::string target = ReplaceAll(
      folder + "/" + StripExtension(brochureName) + table_.target_suffix, kSampleFolderPrefix, "");
  files_.SaveBrochure(PageToSave{canvas, canvasWidth, canvasHeight}, brochures, folder, target,
                      writePdf, makeThumbnail);
  BrochureFile = target;
}

void TemplateFrame::SaveThumbnail() {
  files_.SaveThumbnail(PageToSave{canvas, canvasWidth, canvasHeight}, ThumbnailPath,
                       context_.settings.TempPath);
}

// Leaves out a default case, so a compiler that checks enum switches can point out a panel added
// without a branch here.
void TemplateFrame::RunPanel(Panel panel, const ListingSheet& sheet) {
  switch (panel) {
    case Panel::kFeatures:
    case Panel::kPhotos:
      return;  // drawn from the data file, by DrawSteps
    case Panel::kListingFacts:
      return DrawListingFacts(sheet);
    case Panel::kNetworkInfo:
      return DrawNetworkInfo(sheet);
    case Panel::kContact:
      return DrawContact(sheet);
    case Panel::kAddress:
      return DrawAddress(sheet);
    case Panel::kWebAddress:
      return DrawWebAddress(sheet);
    case Panel::kLogo:
      return DrawLogo(sheet);
    case Panel::kQrCode:
      return DrawQrCode(sheet);
  }
}

// Parts follow the table's order and may repeat: a block contact, a logo and a captioned QR code
// each add kAgentDecision. Steps that will not run add nothing, which spares their lookups.
SheetRequest SheetRequestOf(const LayoutTable& table, const DrawOptions& options,
                            bool features_listed, bool photos) {
  SheetRequest request;
  request.choice = ContactChoice{options.agentInfo, options.clientInfo};
  // Set outside the loop, so it depends on the option alone and not on whether the table has a
  // network step.
  request.network_alias = !options.supressNetworkInfo;
  std::vector<SheetPart>& parts = request.parts;
  for (const Step& step : table.order) {
    if (!StepRuns(step, options, features_listed)) continue;
    switch (step.panel) {
      case Panel::kFeatures:
        if (table.features.heading_kind == HeadingKind::kBanner) {
          parts.push_back(SheetPart::kBanner);
          request.banner_column = table.features.banner.column;
        }
        break;
      case Panel::kListingFacts:
        parts.push_back(SheetPart::kFacts);
        request.sale_or_rent = table.facts.second_line == SecondLine::kSaleOrRent;
        break;
      case Panel::kNetworkInfo:
        parts.push_back(SheetPart::kNetworkBlock);
        break;
      case Panel::kContact:
        if (table.contact.form == ContactForm::kBlock) {
          parts.push_back(SheetPart::kAgentDecision);
          parts.push_back(SheetPart::kContactBlock);
        } else {
          parts.push_back(SheetPart::kContactLine);
        }
        break;
      case Panel::kAddress:
        parts.push_back(table.address.form == AddressForm::kFull ? SheetPart::kFullAddress
                                                                 : SheetPart::kStreetAddress);
        break;
      case Panel::kWebAddress:
        parts.push_back(SheetPart::kWebAddress);
        break;
      case Panel::kLogo:
        // The logo gives way to the agent's block.
        parts.push_back(SheetPart::kAgentDecision);
        break;
      case Panel::kQrCode:
        parts.push_back(SheetPart::kQrText);
        if (table.qr.captions) parts.push_back(SheetPart::kAgentDecision);
        break;
      case Panel::kPhotos:
        // Stays at the request's default unless a photos step runs, even when the data file names
        // photo boxes.
        request.photos = photos;
        break;
    }
  }
  return request;
}

// Called anew for each panel rather than once per drawing, so that a panel drawn after the
// features gets the featuresBottom they left.
Page TemplateFrame::PageFor(const ListingSheet& sheet) {
  return Page{canvas, canvasWidth, canvasHeight, featuresBottom, sheet, context_.options, context_};
}

void TemplateFrame::DrawFeatures(const ListingSheet& sheet,
                                 const std::vector<std::string>& features, size_t not_kept) {
  Page page = PageFor(sheet);
  // The fm:: is needed here and in the methods below: inside the class, the member's name hides
  // the free function's. When the features step does not run, featuresBottom keeps its earlier
  // value.
  featuresBottom = fm::DrawFeatures(page, table_.features, features, not_kept);
}

void TemplateFrame::DrawListingFacts(const ListingSheet& sheet) {
  Page page = PageFor(sheet);
  fm::DrawListingFacts(page, table_.facts);
}

void TemplateFrame::DrawNetworkInfo(const ListingSheet& sheet) {
  Page page = PageFor(sheet);
  fm::DrawNetworkInfo(page, table_.network);
}

void TemplateFrame::DrawContact(const ListingSheet& sheet) {
  Page page = PageFor(sheet);
  fm::DrawContact(page, table_.contact);
}

void TemplateFrame::DrawAddress(const ListingSheet& sheet) {
  Page page = PageFor(sheet);
  fm::DrawAddress(page, table_.address);
}

void TemplateFrame::DrawWebAddress(const ListingSheet& sheet) {
  Page page = PageFor(sheet);
  fm::DrawWebAddress(page, table_.web_address);
}

void TemplateFrame::DrawLogo(const ListingSheet& sheet) {
  Page page = PageFor(sheet);
  fm::DrawLogo(page, table_.logo);
}

void TemplateFrame::DrawQrCode(const ListingSheet& sheet) {
  Page page = PageFor(sheet);
  fm::DrawQrCode(page, table_.qr);
}

void TemplateFrame::DrawPhotos(const ListingSheet& sheet, const PhotoSlots& photoSlots) {
  Page page = PageFor(sheet);
  fm::DrawPhotos(page, table_.photos, photoSlots);
}

// The rectangle comes from the caller instead of the layout table, unlike in the other panel
// methods.
void TemplateFrame::DrawPhoto(const ListingSheet& sheet, int32_t n, int32_t left, int32_t top,
                              int32_t right, int32_t bottom) {
  Page page = PageFor(sheet);
  fm::DrawPhoto(page, n, left, top, right, bottom);
}

}  // namespace fm

// The QR code of the listing's public address: from the configured chart service through the
// PNG-to-BMP converter, or, with no service configured, from the built-in encoder. Layout 02
// recolours the code and writes three caption lines beside it.
#include "render/panel_qr.h"

#include <qrencode.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/files.h"
#include "base/run_error.h"
#include "codec/picture.h"
#include "config/settings.h"
#include "listing/identifiers.h"
#include "listing/web_address.h"
#include "render/draw_helpers.h"
#include "render/template_frame.h"
#include "support/download.h"
#include "support/shell_and_wait.h"

namespace fm {

namespace {

constexpr int32_t kConverterLimitSeconds = 60;
int32_t g_converter_limit_seconds = kConverterLimitSeconds;

// The converter program in the program folder.
constexpr char kConverterName[] = "png2bmp";

struct QrPlacement {
  int size;             // asked of the service and copied, in pixels, both ways
  const char* request;  // the chart request's path and query up to the payload
  int left;             // top-left corner; layout 02 moves right for the agent variant
  int agent_left;
  int top;
  bool recolour;  // black modules take kModuleColour
  bool captions;
};

constexpr QrPlacement kPlacement01{150,  "/chart?chs=150x150&cht=qr&chld=|0&chl=", 0, 0, 0, false,
                                   false};
constexpr QrPlacement kPlacement02{
    340, "/chart?chs=340x340&cht=qr&chld=|0&chl=", 49, 2100, 2776, true, true};
constexpr char kRequestTail[] = "&choe=UTF-8";

constexpr Colour kModuleColour = RGB(15, 71, 115);
constexpr Colour kCaptionColour = RGB(77, 77, 77);
constexpr int32_t kCaptionPoints = 48;
constexpr char kCaptionFace[] = "Myriad Pro";
constexpr int32_t kCaptionTop = 2890;
constexpr int32_t kCaptionRightEdge = 2085;  // agent variant: code on the right
constexpr int32_t kCaptionLeft = 440;        // otherwise: code on the left

// Deletes a file when one is there; a file that stays is a failure of the drawing.
void DeleteIfExists(const std::string& path) {
  if (!IsAnyFile(path)) return;
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) RaiseRunError(kErrPathAccess);
}

// The panel's two temporary files, removed on every way out: a failing load of the converted
// picture ends the drawing, and the temporary folder must still be left clean.
struct TempFiles {
  ~TempFiles() {
    for (const std::string* path : {&png, &bmp}) {
      if (!path->empty()) ::unlink(path->c_str());
    }
  }
  std::string png, bmp;  // emptied once the ordinary road has deleted them
};

// The chart service's picture, converted to BMP and loaded; nothing when the download could not
// be written or there is no converter. A converter that left no usable BMP throws RunError.
std::optional<RgbImage> ServicePicture(const QrPlacement& placement, int32_t xlid) {
  TempFiles files;
  // The download is a PNG, but it goes under the same kind of claimed ".jpg" name as the other
  // temporary pictures; its ".bmp" twin is then this run's alone.
  files.png = ClaimFreshName(Config().TempPath, ".jpg");
  const std::string png = files.png;

  clsDownload download;
  download.LoadURL(Config().QrServiceBase + placement.request + PropertyUrl(xlid) + kRequestTail,
                   false, VbDate{});
  if (!download.saveToFile(png)) {
    DeleteIfExists(png);
    files.png.clear();
    return std::nullopt;
  }

  const std::string converter = Config().AppPath + kConverterName;
  if (!IsAnyFile(converter)) {
    DeleteIfExists(png);
    files.png.clear();
    return std::nullopt;
  }
  files.bmp = png.substr(0, png.size() - 4) + ".bmp";
  // Its outcome is judged by the BMP alone; a converter still running is left to itself.
  ShellAndWait(converter, {png}, g_converter_limit_seconds);
  DeleteIfExists(png);
  files.png.clear();

  Picture picture = LoadPicture(files.bmp);
  DeleteIfExists(files.bmp);
  files.bmp.clear();
  return std::move(picture.bitmap);
}

}  // namespace

std::optional<RgbImage> BuiltInQrPicture(std::string_view data, int size) {
  if (size <= 0) return std::nullopt;
  std::unique_ptr<QRcode, void (*)(QRcode*)> code(
      QRcode_encodeData(static_cast<int>(data.size()),
                        reinterpret_cast<const unsigned char*>(data.data()), 0, QR_ECLEVEL_L),
      &QRcode_free);
  if (!code || code->width <= 0) return std::nullopt;
  const int modules = code->width;
  const int scale = size / modules;
  if (scale < 1) return std::nullopt;
  // Halving truncates, as every centring on the page does.
  const int offset = (size - modules * scale) / 2;
  RgbImage picture(size, size, 255);
  for (int my = 0; my < modules; ++my) {
    for (int mx = 0; mx < modules; ++mx) {
      if ((code->data[my * modules + mx] & 1) == 0) continue;
      for (int y = offset + my * scale; y < offset + (my + 1) * scale; ++y) {
        uint8_t* p = picture.at(offset + mx * scale, y);
        std::fill(p, p + static_cast<size_t>(scale) * 3, uint8_t{0});
      }
    }
  }
  return picture;
}

int32_t SetQrConverterLimitForTesting(int32_t seconds) {
  const int32_t previous = g_converter_limit_seconds;
  g_converter_limit_seconds = seconds;
  return previous;
}

void TemplateFrame::DrawQrCode(int32_t xlid) {
  const QrPlacement& placement = layout() == Layout::k01 ? kPlacement01 : kPlacement02;
  std::optional<RgbImage> picture = Config().QrServiceBase.empty()
                                        ? BuiltInQrPicture(PropertyUrl(xlid), placement.size)
                                        : ServicePicture(placement, xlid);
  if (!picture) return;

  if (placement.recolour) {
    for (size_t i = 0; i + 2 < picture->pixels.size(); i += 3) {
      uint8_t* p = &picture->pixels[i];
      if (p[0] == 0 && p[1] == 0 && p[2] == 0) {
        p[0] = RedOf(kModuleColour);
        p[1] = GreenOf(kModuleColour);
        p[2] = BlueOf(kModuleColour);
      }
    }
  }
  const bool agent = placement.captions && ShowAgentInfo();
  canvas.BitBlt(agent ? placement.agent_left : placement.left, placement.top, placement.size,
                placement.size, *picture);
  if (!placement.captions) return;

  FontScope fonts(canvas);
  fonts.Select(CreatePointFont(canvas, kCaptionPoints, kCaptionFace, false, false));
  canvas.SetTextColor(kCaptionColour);
  const std::string lines[] = {"Scan here", "or visit " + Config().SiteDisplayName,
                               "Enter MLS # " + PropIdFromXlid(xlid)};
  int32_t y = kCaptionTop;
  for (const std::string& line : lines) {
    const Size extent = canvas.GetTextExtentPoint32A(line);
    canvas.TextOutA(agent ? RightAlignedX(kCaptionRightEdge, extent.cx) : kCaptionLeft, y, line);
    y += extent.cy;
  }
}

}  // namespace fm

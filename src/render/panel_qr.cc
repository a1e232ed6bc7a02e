// The QR code of the listing's public address: from the configured chart service through the
// PNG-to-BMP converter, or, with no service configured, from the built-in encoder, in the layout's
// colour, and the layout's three caption lines beside it when it has them.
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
#include "listing/formatting.h"
#include "render/panel_contact.h"
#include "support/download.h"
#include "support/shell_and_wait.h"
#include "surface/draw_helpers.h"

namespace fm {

namespace {

// The converter program in the program folder.
constexpr char kConverterName[] = "png2bmp";

constexpr char kRequestTail[] = "&choe=UTF-8";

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
std::optional<RgbImage> ServicePicture(const DrawContext& context, const QrStyle& placement,
                                       const std::string& text) {
  const Settings& settings = context.settings;
  TempFiles files;
  // The download is a PNG, but it goes under the same kind of claimed ".jpg" name as the other
  // temporary pictures; its ".bmp" twin is then this run's alone.
  files.png = ClaimFreshName(settings.TempPath, ".jpg");
  const std::string png = files.png;

  clsDownload download;
  download.LoadURL(settings.QrServiceBase + placement.request + text + kRequestTail, false,
                   VbDate{});
  if (!download.saveToFile(png)) {
    DeleteIfExists(png);
    files.png.clear();
    return std::nullopt;
  }

  const std::string converter = settings.AppPath + kConverterName;
  if (!IsAnyFile(converter)) {
    DeleteIfExists(png);
    files.png.clear();
    return std::nullopt;
  }
  files.bmp = png.substr(0, png.size() - 4) + ".bmp";
  // Its outcome is judged by the BMP alone; a converter still running is left to itself.
  ShellAndWait(converter, {png}, context.qrConverterSeconds);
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

void DrawQrCode(Page& page, const QrStyle& style) {
  Canvas& canvas = page.canvas;
  const ListingSheet& sheet = page.sheet;
  sheet.Need(SheetPart::kQrText);
  std::optional<RgbImage> picture = page.context.settings.QrServiceBase.empty()
                                        ? BuiltInQrPicture(sheet.qr_text, style.size)
                                        : ServicePicture(page.context, style, sheet.qr_text);
  if (!picture) return;

  if (style.module_colour != RGB(0, 0, 0)) {
    const Colour colour = style.module_colour;
    for (size_t i = 0; i + 2 < picture->pixels.size(); i += 3) {
      uint8_t* p = &picture->pixels[i];
      if (p[0] == 0 && p[1] == 0 && p[2] == 0) {
        p[0] = RedOf(colour);
        p[1] = GreenOf(colour);
        p[2] = BlueOf(colour);
      }
    }
  }
  const QrCaptions* captions = style.captions ? &*style.captions : nullptr;
  const bool agent = captions != nullptr && ShowAgentInfo(page);
  canvas.BitBlt(agent ? style.agent_left : style.left, style.top, style.size, style.size, *picture);
  if (captions == nullptr) return;

  // A caption whose value is missing is left out, and the next one takes its place.
  FontScope fonts(canvas);
  canvas.SetTextColor(captions->colour);
  const std::string site = page.context.settings.SiteDisplayName;
  const std::string& number = sheet.number;
  const struct {
    std::string text;
    const char* what;
  } lines[] = {{captions->scan, "QR caption"},
               {IsPresent(site) ? captions->visit + " " + site : "", "QR site caption"},
               {IsPresent(number) ? captions->number + " " + number : "", "QR number caption"}};
  const int32_t left = agent ? captions->agent_left_edge : captions->left;
  const int32_t right = agent ? captions->agent_right_edge : captions->right_edge;
  int32_t y = captions->top;
  for (const auto& line : lines) {
    if (line.text.empty()) continue;
    const FittedLine fitted =
        FitLineToWidth(canvas, fonts, line.text, {captions->face.c_str(), captions->points},
                       right - left, {sheet.key, line.what});
    canvas.TextOutA(agent ? RightAlignedX(right, fitted.width) : left, y, fitted.text);
    y += fitted.height;
  }
}

}  // namespace fm

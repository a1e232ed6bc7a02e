// The QR code panel: the code of the listing's public address from the configured chart service
// (through the PNG-to-BMP converter) or the built-in encoder, optionally recoloured and with
// three caption lines beside it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "codec/image.h"
#include "render/page.h"
#include "surface/canvas.h"

namespace fm {

// The caption lines beside the code: "<scan>", "<visit> <site>", "<number> <listing number>".
struct QrCaptions {
  std::string face;
  int32_t points;
  Colour colour;
  int32_t top;
  // The captions' room: left-aligned from left up to right_edge when the code is on the left;
  // right-aligned at agent_right_edge, from agent_left_edge, when the agent variant puts the
  // code right. A caption that would pass its room is drawn smaller or shortened.
  int32_t left;
  int32_t right_edge;
  int32_t agent_left_edge;
  int32_t agent_right_edge;
  std::string scan;    // the first line as it stands
  std::string visit;   // before the site's name; the line is left out when there is none
  std::string number;  // before the listing's number; left out when there is none
};

struct QrStyle {
  int32_t size;         // asked of the service and copied, in pixels, both ways
  std::string request;  // the chart request's path and query up to the payload
  int32_t left;         // top-left corner; the agent variant of the contact moves it right
  int32_t agent_left;
  int32_t top;
  Colour module_colour;  // the colour of the code's dark modules (black: drawn as made)
  std::optional<QrCaptions> captions;
};

// Draws the listing's code where the style says; nothing when no code could be made.
void DrawQrCode(Page& page, const QrStyle& style);

// A size x size picture of the QR code of `data` (its bytes in 8-bit mode, error correction
// level L, the smallest version that holds them): black modules on white, no margin of its own.
// Each module is an equal square of size / modules whole pixels, and the code is centred, so
// what the division leaves over is white around it. Nothing when the data does not fit a QR
// code or the code has more modules than the picture has pixels.
std::optional<RgbImage> BuiltInQrPicture(std::string_view data, int size);

}  // namespace fm

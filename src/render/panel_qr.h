// The QR code panel's pieces beyond the frame's DrawQrCode: the built-in encoder that draws the
// code when no chart service is configured, and the test hook for the converter's time limit.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "codec/image.h"

namespace fm {

// A size x size picture of the QR code of `data` (its bytes in 8-bit mode, error correction
// level L, the smallest version that holds them): black modules on white, no margin of its own.
// Each module is an equal square of size / modules whole pixels, and the code is centred, so
// what the division leaves over is white around it. Nothing when the data does not fit a QR
// code or the code has more modules than the picture has pixels.
std::optional<RgbImage> BuiltInQrPicture(std::string_view data, int size);

// The seconds the panel waits for the PNG-to-BMP converter (60). Test hook: sets the wait and
// returns the previous one.
int32_t SetQrConverterLimitForTesting(int32_t seconds);

}  // namespace fm

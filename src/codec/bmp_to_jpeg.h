// BMP-to-JPEG conversion, the fallback road of the brochure save.
#pragma once

#include <cstdint>
#include <string>

namespace fm {

// Reads the BMP file at `bmpPath` and writes it as a JPEG of the given quality (0 to 100) at
// `jpegPath`. 0 on success. Non-zero when the BMP cannot be read (the JPEG path is then left
// untouched) or the JPEG cannot be written (no part of it is left behind). The JPEG states
// `dots_per_inch` in its JFIF header.
int32_t BmpToJpeg(const std::string& bmpPath, const std::string& jpegPath, int32_t quality,
                  int32_t dots_per_inch = 96);

}  // namespace fm

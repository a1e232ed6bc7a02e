#include "testing/test_pictures.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

// After <cstdio>: the decoder's header needs FILE.
#include <jpeglib.h>

namespace fm {

std::string EncodeTestJpeg(int w, int h, int quality, bool progressive, const RowFiller& fill) {
  jpeg_compress_struct cinfo;
  jpeg_error_mgr err;
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_compress(&cinfo);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = w;
  cinfo.image_height = h;
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, quality, TRUE);
  if (progressive) jpeg_simple_progression(&cinfo);
  jpeg_start_compress(&cinfo, TRUE);
  std::vector<unsigned char> row(static_cast<size_t>(w) * 3);
  for (int y = 0; y < h; ++y) {
    fill(y, row.data());
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&cinfo, &r, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  std::string out(reinterpret_cast<char*>(buffer), size);
  free(buffer);
  return out;
}

std::string MakePhotoJpeg(int w, int h) {
  uint32_t seed = 12345;
  return EncodeTestJpeg(w, h, 90, false, [&](int y, uint8_t* row) {
    for (int x = 0; x < w; ++x) {
      for (int c = 0; c < 3; ++c) {
        seed = seed * 1664525u + 1013904223u;
        const double wave = std::sin(x / (23.0 + 7 * c)) * std::cos(y / (17.0 + 5 * c));
        const int grain = static_cast<int>(seed >> 27) - 16;
        row[x * 3 + c] = static_cast<uint8_t>(std::clamp(128 + wave * 90 + grain, 0.0, 255.0));
      }
    }
  });
}

}  // namespace fm

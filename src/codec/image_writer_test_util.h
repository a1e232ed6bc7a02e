// Helpers shared by the image writer tests: a scratch folder, a test picture, and a JPEG reader
// that is independent of the code under test.
#pragma once

#include <jpeglib.h>
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "codec/image.h"
#include "gtest/gtest.h"

namespace fm::testing {

// Flat blocks of 16 x 16 pixels in distinct colours over a diagonal gradient: the blocks survive
// JPEG compression closely (they align with the 4:2:0 blocks), the gradient gives the quality
// something to trade.
inline RgbImage TestPicture(int width = 96, int height = 64) {
  RgbImage img(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      uint8_t* p = img.at(x, y);
      int bx = x / 16, by = y / 16;
      if ((bx + by) % 2 == 0) {
        p[0] = static_cast<uint8_t>(40 * bx + 20);
        p[1] = static_cast<uint8_t>(60 * by + 10);
        p[2] = static_cast<uint8_t>(200 - 30 * bx);
      } else {
        p[0] = static_cast<uint8_t>((x * 7 + y * 3) & 0xFF);
        p[1] = static_cast<uint8_t>((x * x + y * 5) & 0xFF);
        p[2] = static_cast<uint8_t>((x * y) & 0xFF);
      }
    }
  }
  return img;
}

// What a JPEG file holds, read with libjpeg directly.
struct JpegInfo {
  bool ok = false;
  RgbImage image;
  int luma_quant0 = 0;         // first entry of the luminance quantisation table
  int h_samp = 0, v_samp = 0;  // sampling factors of the luminance component
};

struct TestJpegError {
  jpeg_error_mgr pub;
  jmp_buf jump;
};

inline void TestJpegErrorExit(j_common_ptr cinfo) {
  longjmp(reinterpret_cast<TestJpegError*>(cinfo->err)->jump, 1);
}

inline bool DecodeJpegInto(FILE* f, JpegInfo* info, JSAMPROW* rows, int max_rows) {
  jpeg_decompress_struct cinfo;
  TestJpegError err;
  cinfo.err = jpeg_std_error(&err.pub);
  err.pub.error_exit = TestJpegErrorExit;
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_stdio_src(&cinfo, f);
  jpeg_read_header(&cinfo, TRUE);
  info->luma_quant0 = cinfo.quant_tbl_ptrs[0] ? cinfo.quant_tbl_ptrs[0]->quantval[0] : 0;
  info->h_samp = cinfo.comp_info[0].h_samp_factor;
  info->v_samp = cinfo.comp_info[0].v_samp_factor;
  cinfo.out_color_space = JCS_EXT_RGB;
  jpeg_start_decompress(&cinfo);
  if (static_cast<int>(cinfo.output_width) != info->image.width ||
      static_cast<int>(cinfo.output_height) > max_rows) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  while (cinfo.output_scanline < cinfo.output_height) {
    jpeg_read_scanlines(&cinfo, rows + cinfo.output_scanline, 1);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return true;
}

// Reads a JPEG that is expected to be `width` x `height`.
inline JpegInfo ReadJpeg(const std::string& path, int width, int height) {
  JpegInfo info;
  FILE* f = fopen(path.c_str(), "rb");
  if (f == nullptr) return info;
  info.image = RgbImage(width, height, 0);
  std::vector<JSAMPROW> rows(static_cast<size_t>(height));
  for (int y = 0; y < height; ++y) rows[y] = info.image.row(y);
  info.ok = DecodeJpegInto(f, &info, rows.data(), height);
  fclose(f);
  return info;
}

// The density a JPEG's JFIF header states, read with libjpeg's header reader.
struct JpegDensity {
  bool jfif = false;  // a JFIF header was there
  int unit = -1;      // 1: dots per inch
  int x = 0, y = 0;
  bool operator==(const JpegDensity&) const = default;
};

inline JpegDensity ReadJpegDensity(const std::string& path) {
  JpegDensity density;
  FILE* f = fopen(path.c_str(), "rb");
  if (f == nullptr) return density;
  jpeg_decompress_struct cinfo;
  TestJpegError err;
  cinfo.err = jpeg_std_error(&err.pub);
  err.pub.error_exit = TestJpegErrorExit;
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&cinfo);
    fclose(f);
    return JpegDensity();
  }
  jpeg_create_decompress(&cinfo);
  jpeg_stdio_src(&cinfo, f);
  jpeg_read_header(&cinfo, TRUE);
  density.jfif = cinfo.saw_JFIF_marker;
  density.unit = cinfo.density_unit;
  density.x = cinfo.X_density;
  density.y = cinfo.Y_density;
  jpeg_destroy_decompress(&cinfo);
  fclose(f);
  return density;
}

// The largest difference of one channel between two pictures of the same size.
inline int MaxChannelDifference(const RgbImage& a, const RgbImage& b) {
  int worst = 0;
  for (size_t i = 0; i < a.pixels.size() && i < b.pixels.size(); ++i) {
    worst = std::max(worst, std::abs(int(a.pixels[i]) - int(b.pixels[i])));
  }
  return worst;
}

// The largest channel difference at the centres of the flat blocks of TestPicture.
inline int MaxBlockCentreDifference(const RgbImage& a, const RgbImage& b) {
  int worst = 0;
  for (int by = 0; by * 16 + 8 < a.height; ++by) {
    for (int bx = 0; bx * 16 + 8 < a.width; ++bx) {
      if ((bx + by) % 2 != 0) continue;
      for (int c = 0; c < 3; ++c) {
        const int x = bx * 16 + 8, y = by * 16 + 8;
        worst = std::max(worst, std::abs(int(a.at(x, y)[c]) - int(b.at(x, y)[c])));
      }
    }
  }
  return worst;
}

}  // namespace fm::testing

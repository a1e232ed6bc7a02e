// png2bmp: converts one PNG file into a 24-bit BMP file at the same path with ".bmp" in place of
// its extension. Usage: png2bmp <file.png>. Exits 0 when the BMP was written whole; otherwise
// non-zero, and no BMP (nor any partial file) is left behind.
//
// Transparent pixels are blended onto white, which is what the PNG shows on a white page.

#include <fcntl.h>
#include <png.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csetjmp>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/image.h"
#include "render/bmp_codec.h"

namespace {

// Above this the input is refused before any picture memory is taken.
constexpr uint64_t kMaxPixels = 100'000'000;

// The output path: the last "." of the file name and what follows it become ".bmp"; a name
// without a "." gets ".bmp" appended.
std::string BmpPathFor(const std::string& png_path) {
  size_t slash = png_path.rfind('/');
  size_t dot = png_path.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
    return png_path + ".bmp";
  }
  return png_path.substr(0, dot) + ".bmp";
}

void Warn(png_structp, png_const_charp) {}
void Fail(png_structp png, png_const_charp message) {
  fprintf(stderr, "png2bmp: %s\n", message);
  png_longjmp(png, 1);
}

struct Decoded {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> rgba;  // four bytes a pixel
};

// Reads the PNG in `f` as 8-bit RGBA whatever its colour type and depth. Returns a message on
// failure, nullptr on success. Kept free of objects with destructors across libpng calls, which
// leave through longjmp; the output buffer is sized (and allocated) only after the dimension
// check, outside the libpng frame.
const char* ReadPngHeader(png_structp png, png_infop info, FILE* f, uint32_t* width,
                          uint32_t* height) {
  if (setjmp(png_jmpbuf(png))) return "not a readable PNG file";
  png_init_io(png, f);
  png_read_info(png, info);
  *width = png_get_image_width(png, info);
  *height = png_get_image_height(png, info);
  if (*width == 0 || *height == 0 ||
      static_cast<uint64_t>(*width) * static_cast<uint64_t>(*height) > kMaxPixels) {
    return "picture too large";
  }
  const int color_type = png_get_color_type(png, info);
  // Palette and low-depth grey to 8 bits, a tRNS chunk to an alpha channel.
  png_set_expand(png);
  png_set_scale_16(png);
  if (color_type == PNG_COLOR_TYPE_GRAY || color_type == PNG_COLOR_TYPE_GRAY_ALPHA) {
    png_set_gray_to_rgb(png);
  }
  png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);  // no effect when an alpha channel exists
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  if (png_get_rowbytes(png, info) != static_cast<size_t>(*width) * 4) return "unexpected layout";
  return nullptr;
}

const char* ReadPngRows(png_structp png, png_infop info, png_bytepp rows) {
  if (setjmp(png_jmpbuf(png))) return "PNG data damaged or cut short";
  png_read_image(png, rows);
  png_read_end(png, nullptr);
  return nullptr;
}

bool ReadPng(const std::string& path, Decoded* out) {
  FILE* f = fopen(path.c_str(), "rbe");
  if (f == nullptr) {
    fprintf(stderr, "png2bmp: cannot open %s\n", path.c_str());
    return false;
  }
  unsigned char signature[8];
  if (fread(signature, 1, 8, f) != 8 || png_sig_cmp(signature, 0, 8) != 0) {
    fprintf(stderr, "png2bmp: %s is not a PNG file\n", path.c_str());
    fclose(f);
    return false;
  }
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, Fail, Warn);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (info == nullptr) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    fclose(f);
    return false;
  }
  png_set_sig_bytes(png, 8);
  // Bounds the memory that ancillary chunks may take.
  png_set_chunk_malloc_max(png, 8u << 20);
  const char* error = ReadPngHeader(png, info, f, &out->width, &out->height);
  if (error == nullptr) {
    try {
      out->rgba.resize(static_cast<size_t>(out->width) * out->height * 4);
      std::vector<png_bytep> rows(out->height);
      for (uint32_t y = 0; y < out->height; ++y) {
        rows[y] = out->rgba.data() + static_cast<size_t>(y) * out->width * 4;
      }
      error = ReadPngRows(png, info, rows.data());
    } catch (const std::bad_alloc&) {
      error = "out of memory";
    }
  }
  png_destroy_read_struct(&png, &info, nullptr);
  fclose(f);
  if (error != nullptr) {
    fprintf(stderr, "png2bmp: %s: %s\n", path.c_str(), error);
    return false;
  }
  return true;
}

// Blends each pixel onto white by its alpha.
fm::RgbImage OntoWhite(const Decoded& d) {
  fm::RgbImage image(static_cast<int>(d.width), static_cast<int>(d.height), 0);
  const uint8_t* src = d.rgba.data();
  uint8_t* dst = image.pixels.data();
  const size_t count = static_cast<size_t>(d.width) * d.height;
  for (size_t i = 0; i < count; ++i, src += 4, dst += 3) {
    const unsigned a = src[3];
    for (int c = 0; c < 3; ++c) {
      dst[c] = static_cast<uint8_t>((src[c] * a + 255u * (255u - a) + 127u) / 255u);
    }
  }
  return image;
}

// Writes `bytes` to a fresh temporary file beside `path` and renames it over `path`, so that
// `path` either holds the whole file or is not created.
bool WriteWhole(const std::string& path, const std::string& bytes) {
  std::string temp = path + ".XXXXXX";
  int fd = mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) {
    fprintf(stderr, "png2bmp: cannot create a file beside %s\n", path.c_str());
    return false;
  }
  // mkostemp creates the file for its owner only; give it the usual permissions.
  mode_t mask = umask(0);
  umask(mask);
  bool ok = fchmod(fd, 0666 & ~mask) == 0;
  const char* p = bytes.data();
  size_t left = bytes.size();
  while (ok && left > 0) {
    ssize_t n = write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = false;
      break;
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  if (close(fd) != 0) ok = false;
  if (ok && rename(temp.c_str(), path.c_str()) != 0) ok = false;
  if (!ok) {
    unlink(temp.c_str());
    fprintf(stderr, "png2bmp: cannot write %s\n", path.c_str());
  }
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 || argv[1][0] == '\0') {
    fprintf(stderr, "usage: png2bmp <file.png>\n");
    return 2;
  }
  const std::string png_path = argv[1];
  Decoded decoded;
  if (!ReadPng(png_path, &decoded)) return 1;
  std::string bmp;
  try {
    fm::RgbImage image = OntoWhite(decoded);
    decoded.rgba = std::vector<uint8_t>();
    bmp = fm::EncodeBmp(image);
  } catch (const std::bad_alloc&) {
    fprintf(stderr, "png2bmp: out of memory\n");
    return 1;
  }
  return WriteWhole(BmpPathFor(png_path), bmp) ? 0 : 1;
}

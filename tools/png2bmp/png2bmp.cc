// png2bmp: converts one PNG file into a 24-bit BMP file at the same path with ".bmp" in place of
// its extension. Usage: png2bmp <file.png>. Exits 0 when the BMP was written whole; otherwise
// non-zero, and no BMP (nor any partial file) is left behind.
//
// Transparent pixels are blended onto white, which is what the PNG shows on a white page.

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <new>
#include <string>

#include "base/files.h"
#include "codec/bmp_codec.h"
#include "codec/image.h"
#include "codec/png_decode.h"

namespace {

// A PNG file larger than this is not a picture the converter is meant for.
constexpr size_t kMaxPngFileBytes = size_t(256) << 20;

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
  // It sits in the program folder, which a web server's CGI rule may cover: started by a server,
  // a query's words would name the files it reads and writes. flyermill starts it without the
  // request's variables.
  if (getenv("GATEWAY_INTERFACE") != nullptr || getenv("REQUEST_METHOD") != nullptr) {
    fprintf(stderr, "png2bmp: not a web program; refused\n");
    return 2;
  }
  if (argc != 2 || argv[1][0] == '\0') {
    fprintf(stderr, "usage: png2bmp <file.png>\n");
    return 2;
  }
  const std::string png_path = argv[1];
  std::string bytes;
  if (!fm::ReadWholeFile(png_path, &bytes, kMaxPngFileBytes)) {
    fprintf(stderr, "png2bmp: cannot open %s\n", png_path.c_str());
    return 1;
  }
  if (!fm::HasPngSignature(bytes)) {
    fprintf(stderr, "png2bmp: %s is not a PNG file\n", png_path.c_str());
    return 1;
  }
  fm::RgbImage image;
  std::string error;
  if (!fm::DecodePng(bytes, &image, &error)) {
    fprintf(stderr, "png2bmp: %s: %s\n", png_path.c_str(), error.c_str());
    return 1;
  }
  bytes = std::string();
  std::string bmp;
  try {
    bmp = fm::EncodeBmp(image);
  } catch (const std::bad_alloc&) {
    fprintf(stderr, "png2bmp: out of memory\n");
    return 1;
  }
  return WriteWhole(BmpPathFor(png_path), bmp) ? 0 : 1;
}

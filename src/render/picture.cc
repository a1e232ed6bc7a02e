#include "render/picture.h"

#include <errno.h>
#include <fcntl.h>
#include <gif_lib.h>
#include <jerror.h>
#include <jpeglib.h>
#include <setjmp.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>

#include "base/run_error.h"
#include "render/bmp_codec.h"

namespace fm {
namespace {

// Picture files are read whole; anything bigger than this is not a picture we draw.
constexpr int64_t kMaxPictureFileBytes = int64_t{1} << 30;

// The decoder's own working memory. A progressive JPEG keeps every coefficient of the picture
// until its last scan, two bytes a sample; a few hundred bytes that claim millions of pixels would
// otherwise take hundreds of megabytes. Libjpeg refuses a picture that needs more than this.
constexpr long kMaxJpegWorkingMemory = 48L << 20;

[[noreturn]] void Invalid() { throw RunError(kErrInvalidPicture, "Invalid picture"); }

// The file's bytes are read straight into picture memory: a photo file of half a megabyte or more
// then lands on one huge page instead of faulting in a hundred and more fresh 4 KB pages, which on
// a virtual machine cost more than reading them.
PixelBuffer ReadPictureFile(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) throw RunError(kErrFileNotFound, "File not found");
    throw RunError(kErrPathAccess, "Path/File access error");
  }
  if (S_ISDIR(st.st_mode)) throw RunError(kErrPathAccess, "Path/File access error");
  if (st.st_size > kMaxPictureFileBytes) Invalid();
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw RunError(kErrPathAccess, "Path/File access error");
  // One byte more than the size seen, so that the end of an unchanged file is met without
  // growing the buffer; a file that grew since is read on, in steps, to its end.
  PixelBuffer bytes;
  bytes.resize(static_cast<size_t>(st.st_size) + 1);
  size_t have = 0;
  for (;;) {
    if (have == bytes.size()) {
      if (static_cast<int64_t>(have) > kMaxPictureFileBytes) {
        close(fd);
        Invalid();
      }
      bytes.resize(have + std::max<size_t>(have / 2, 65536));
    }
    const ssize_t n = read(fd, bytes.data() + have, bytes.size() - have);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      close(fd);
      throw RunError(kErrPathAccess, "Path/File access error");
    }
    if (n == 0) break;
    have += static_cast<size_t>(n);
  }
  close(fd);
  if (static_cast<int64_t>(have) > kMaxPictureFileBytes) Invalid();
  bytes.resize(have);
  return bytes;
}

// A picture of w x h left unfilled, for a decoder that writes every row of it.
RgbImage UnfilledImage(int w, int h) {
  RgbImage image;
  image.width = w;
  image.height = h;
  image.pixels.resize(static_cast<size_t>(w) * static_cast<size_t>(h) * 3);
  return image;
}

bool TooBig(int64_t width, int64_t height) {
  return width <= 0 || height <= 0 || width * height > kMaxPicturePixels;
}

// libjpeg reports fatal errors through error_exit; we jump back out of the decoder.
struct JpegError {
  jpeg_error_mgr mgr;
  jmp_buf jump;
  bool cut_short = false;
};

void JpegErrorExit(j_common_ptr cinfo) {
  longjmp(reinterpret_cast<JpegError*>(cinfo->err)->jump, 1);
}

void JpegMessage(j_common_ptr cinfo, int level) {
  // A file that ends early is filled with grey by the decoder; we refuse it instead.
  auto* err = reinterpret_cast<JpegError*>(cinfo->err);
  if (level < 0 && err->mgr.msg_code == JWRN_JPEG_EOF) err->cut_short = true;
}

// Runs one step of the decoder; false when libjpeg gave up. The steps touch only plain data, so
// the jump out of them skips no destructor.
template <typename F>
bool JpegStep(JpegError& err, F&& step) {
  if (setjmp(err.jump) != 0) return false;
  step();
  return !err.cut_short;
}

struct JpegDecoder {
  jpeg_decompress_struct cinfo;
  JpegError err;
  JpegDecoder() {
    cinfo.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = JpegErrorExit;
    err.mgr.emit_message = JpegMessage;
    jpeg_create_decompress(&cinfo);
    cinfo.mem->max_memory_to_use = kMaxJpegWorkingMemory;
  }
  ~JpegDecoder() { jpeg_destroy_decompress(&cinfo); }
};

// Decodes at full size, or, when `needed` is given, at the smallest reduced scale whose output
// still covers what it asks; `*scale_denom` tells which. The HIMETRIC size is the full one.
RgbImage DecodeJpeg(std::string_view bytes, const NeededSize* needed, int32_t* scale_denom,
                    int32_t* full_width, int32_t* full_height) {
  JpegDecoder d;
  jpeg_decompress_struct* cinfo = &d.cinfo;
  jpeg_mem_src(cinfo, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  if (!JpegStep(d.err, [cinfo] { jpeg_read_header(cinfo, TRUE); })) Invalid();
  if (TooBig(cinfo->image_width, cinfo->image_height)) Invalid();
  *full_width = static_cast<int32_t>(cinfo->image_width);
  *full_height = static_cast<int32_t>(cinfo->image_height);
  *scale_denom = 1;
  const bool cmyk = cinfo->jpeg_color_space == JCS_CMYK || cinfo->jpeg_color_space == JCS_YCCK;
  cinfo->out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
  if (needed != nullptr && *needed) {
    const PixelSize want = (*needed)(*full_width, *full_height);
    for (int denom : {8, 4, 2}) {
      cinfo->scale_num = 1;
      cinfo->scale_denom = static_cast<unsigned int>(denom);
      if (!JpegStep(d.err, [cinfo] { jpeg_calc_output_dimensions(cinfo); })) Invalid();
      if (static_cast<int64_t>(cinfo->output_width) >= want.width &&
          static_cast<int64_t>(cinfo->output_height) >= want.height) {
        *scale_denom = denom;
        break;
      }
    }
    if (*scale_denom == 1) cinfo->scale_denom = 1;
  }
  if (!JpegStep(d.err, [cinfo] { jpeg_start_decompress(cinfo); })) Invalid();
  const int w = static_cast<int>(cinfo->output_width), h = static_cast<int>(cinfo->output_height);
  if (TooBig(w, h) || cinfo->output_components != (cmyk ? 4 : 3)) Invalid();
  RgbImage image = UnfilledImage(w, h);
  if (!cmyk) {
    // RGB rows land in the picture itself, as many at a time as the decoder gives.
    JSAMPROW rows[16];
    while (cinfo->output_scanline < cinfo->output_height) {
      const int y = static_cast<int>(cinfo->output_scanline);
      const int n = std::min(16, h - y);
      for (int i = 0; i < n; ++i) rows[i] = image.row(y + i);
      JDIMENSION got = 0;
      if (!JpegStep(d.err, [&] { got = jpeg_read_scanlines(cinfo, rows, n); }) || got == 0) {
        Invalid();
      }
    }
    if (!JpegStep(d.err, [cinfo] { jpeg_finish_decompress(cinfo); })) Invalid();
    return image;
  }
  std::vector<JSAMPLE> line(static_cast<size_t>(w) * cinfo->output_components);
  JSAMPROW row = line.data();
  while (cinfo->output_scanline < cinfo->output_height) {
    const int y = static_cast<int>(cinfo->output_scanline);
    JDIMENSION got = 0;
    if (!JpegStep(d.err, [&] { got = jpeg_read_scanlines(cinfo, &row, 1); }) || got != 1) {
      Invalid();
    }
    uint8_t* out = image.row(y);
    // Adobe writes CMYK inverted, which CMYK JPEG files in practice follow.
    for (int x = 0; x < w; ++x) {
      const int k = line[x * 4 + 3];
      for (int c = 0; c < 3; ++c) {
        out[x * 3 + c] = static_cast<uint8_t>((line[x * 4 + c] * k + 127) / 255);
      }
    }
  }
  if (!JpegStep(d.err, [cinfo] { jpeg_finish_decompress(cinfo); })) Invalid();
  return image;
}

struct GifSource {
  std::string_view bytes;
  size_t at;
};

int GifRead(GifFileType* gif, GifByteType* out, int wanted) {
  auto* src = static_cast<GifSource*>(gif->UserData);
  const size_t n = std::min<size_t>(static_cast<size_t>(wanted), src->bytes.size() - src->at);
  std::memcpy(out, src->bytes.data() + src->at, n);
  src->at += n;
  return static_cast<int>(n);
}

struct GifCloser {
  GifFileType* gif;
  ~GifCloser() {
    int error = 0;
    if (gif != nullptr) DGifCloseFile(gif, &error);
  }
};

// The first frame, composed onto the logical screen. Transparency is not kept: a transparent
// index shows its palette colour, as a picture's bitmap does.
RgbImage DecodeGif(std::string_view bytes) {
  GifSource source{bytes, 0};
  int error = 0;
  GifCloser closer{DGifOpen(&source, GifRead, &error)};
  GifFileType* gif = closer.gif;
  if (gif == nullptr) Invalid();
  for (;;) {
    GifRecordType type;
    if (DGifGetRecordType(gif, &type) == GIF_ERROR) Invalid();
    if (type == TERMINATE_RECORD_TYPE) Invalid();  // no frame at all
    if (type == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* block = nullptr;
      if (DGifGetExtension(gif, &code, &block) == GIF_ERROR) Invalid();
      while (block != nullptr) {
        if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) Invalid();
      }
      continue;
    }
    if (type != IMAGE_DESC_RECORD_TYPE) continue;
    if (DGifGetImageDesc(gif) == GIF_ERROR) Invalid();
    const GifImageDesc& desc = gif->Image;
    if (TooBig(desc.Width, desc.Height)) Invalid();
    const ColorMapObject* map = desc.ColorMap != nullptr ? desc.ColorMap : gif->SColorMap;
    if (map == nullptr || map->ColorCount <= 0) Invalid();
    int64_t screen_w = gif->SWidth, screen_h = gif->SHeight;
    if (screen_w <= 0 || screen_h <= 0) {  // no screen size given: the frame is the picture
      screen_w = int64_t{desc.Left} + desc.Width;
      screen_h = int64_t{desc.Top} + desc.Height;
    }
    if (TooBig(screen_w, screen_h)) Invalid();
    uint8_t back[3] = {0, 0, 0};
    if (gif->SColorMap != nullptr && gif->SBackGroundColor < gif->SColorMap->ColorCount) {
      const GifColorType& c = gif->SColorMap->Colors[gif->SBackGroundColor];
      back[0] = c.Red;
      back[1] = c.Green;
      back[2] = c.Blue;
    }
    RgbImage image(static_cast<int>(screen_w), static_cast<int>(screen_h), 0);
    for (int y = 0; y < image.height; ++y) {
      uint8_t* p = image.row(y);
      for (int x = 0; x < image.width; ++x) std::memcpy(p + x * 3, back, 3);
    }
    std::vector<GifPixelType> line(static_cast<size_t>(desc.Width));
    // Interlaced frames arrive in four passes of rows.
    static const int kStart[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
    const int passes = desc.Interlace ? 4 : 1;
    for (int pass = 0; pass < passes; ++pass) {
      const int first = desc.Interlace ? kStart[pass] : 0, step = desc.Interlace ? kStep[pass] : 1;
      for (int row = first; row < desc.Height; row += step) {
        if (DGifGetLine(gif, line.data(), desc.Width) == GIF_ERROR) Invalid();
        const int64_t y = int64_t{desc.Top} + row;
        if (y < 0 || y >= image.height) continue;
        uint8_t* out = image.row(static_cast<int>(y));
        for (int col = 0; col < desc.Width; ++col) {
          const int64_t x = int64_t{desc.Left} + col;
          if (x < 0 || x >= image.width) continue;
          const int index = line[col];
          if (index >= map->ColorCount) continue;
          const GifColorType& c = map->Colors[index];
          out[x * 3] = c.Red;
          out[x * 3 + 1] = c.Green;
          out[x * 3 + 2] = c.Blue;
        }
      }
    }
    return image;
  }
}

}  // namespace

int32_t PixelsToHimetric(int32_t pixels) {
  return static_cast<int32_t>(std::llround(static_cast<double>(pixels) * 2540.0 / 96.0));
}

Picture MakePicture(RgbImage bitmap) {
  Picture picture;
  picture.himetric_width = PixelsToHimetric(bitmap.width);
  picture.himetric_height = PixelsToHimetric(bitmap.height);
  picture.bitmap = std::move(bitmap);
  return picture;
}

Picture LoadPicture(const std::string& path) { return LoadPicture(path, NeededSize()); }

Picture LoadPicture(const std::string& path, const NeededSize& needed) {
  const PixelBuffer file = ReadPictureFile(path);
  const std::string_view bytes(reinterpret_cast<const char*>(file.data()), file.size());
  const auto* b = file.data();
  const size_t n = file.size();
  if (n >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF) {
    int32_t denom = 1, full_width = 0, full_height = 0;
    RgbImage image = DecodeJpeg(bytes, &needed, &denom, &full_width, &full_height);
    if (denom == 1) return MakePicture(std::move(image));
    Picture picture;
    picture.himetric_width = PixelsToHimetric(full_width);
    picture.himetric_height = PixelsToHimetric(full_height);
    picture.scale_denom = denom;
    picture.bitmap = std::move(image);
    return picture;
  }
  if (n >= 6 && (std::memcmp(b, "GIF87a", 6) == 0 || std::memcmp(b, "GIF89a", 6) == 0)) {
    return MakePicture(DecodeGif(bytes));
  }
  if (n >= 2 && b[0] == 'B' && b[1] == 'M') {
    RgbImage image;
    if (!DecodeBmp(bytes, &image, kMaxPicturePixels)) Invalid();
    return MakePicture(std::move(image));
  }
  Invalid();
}

bool SavePictureAsBmp(const RgbImage& image, const std::string& path) {
  if (image.empty()) return false;  // a picture without pixels is no picture to save
  const std::string bytes = EncodeBmp(image);
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  const bool closed = close(fd) == 0;
  return done == bytes.size() && closed;
}

}  // namespace fm

#include "codec/picture.h"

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

#include "base/files.h"
#include "base/run_error.h"
#include "codec/bmp_codec.h"
#include "codec/exif_orientation.h"

namespace fm {
namespace {

// Anything bigger than this is not a picture we draw: a file is refused by its size when opened,
// and by what was read of it when it goes on past that (it grows, or it is a pipe).
constexpr int64_t kMaxPictureFileBytes = int64_t{1} << 30;
int64_t max_picture_file_bytes = kMaxPictureFileBytes;

// A file larger than any picture we draw.
[[noreturn]] void RaiseFileTooLong() {
  RaiseRunError(kErrInvalidPicture,
                "file over the limit of " + std::to_string(max_picture_file_bytes) + " bytes");
}

// The decoder's own working memory, besides the coefficients of a picture of several scans (see
// CoefficientBytes). Libjpeg refuses a picture that needs more than it is allowed.
constexpr long kMaxJpegWorkingMemory = 48L << 20;

// Picture files are read a chunk at a time: a JPEG goes to its decoder chunk by chunk, so a
// photo's file is never held whole; GIF and BMP files (small ones) are read whole.
constexpr size_t kReadChunk = size_t{64} << 10;

// An open picture file, closed when done with.
struct PictureFile {
  int fd = -1;
  ~PictureFile() {
    if (fd >= 0) close(fd);
  }
};

// A file that cannot be opened or read, with what the system said ("permission denied"); the
// caller knows the path.
[[noreturn]] void RaiseUnreadable(int error) {
  RaiseRunError(kErrPathAccess, SystemErrorText(error));
}

void OpenPictureFile(const std::string& path, PictureFile* file) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) RaiseRunError(kErrFileNotFound);
    RaiseUnreadable(errno);
  }
  if (S_ISDIR(st.st_mode)) RaiseUnreadable(EISDIR);
  if (st.st_size > max_picture_file_bytes) RaiseFileTooLong();
  file->fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (file->fd < 0) RaiseUnreadable(errno);
}

// Reads until `n` bytes are in or the file ends; the count read, or -1 on a read error.
ssize_t ReadUpTo(int fd, uint8_t* out, size_t n) {
  size_t have = 0;
  while (have < n) {
    const ssize_t got = read(fd, out + have, n - have);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return -1;
    if (got == 0) break;
    have += static_cast<size_t>(got);
  }
  return static_cast<ssize_t>(have);
}

// The rest of a file, read whole after the bytes already read from it.
std::vector<uint8_t> ReadRest(int fd, std::vector<uint8_t> bytes) {
  for (;;) {
    const size_t have = bytes.size();
    if (static_cast<int64_t>(have) > max_picture_file_bytes) RaiseFileTooLong();
    bytes.resize(have + std::max(have / 2, kReadChunk));
    const ssize_t got = ReadUpTo(fd, bytes.data() + have, bytes.size() - have);
    if (got < 0) RaiseUnreadable(errno);
    bytes.resize(have + static_cast<size_t>(got));
    if (bytes.size() < have + kReadChunk) break;  // the file ended within what was asked
  }
  if (static_cast<int64_t>(bytes.size()) > max_picture_file_bytes) RaiseFileTooLong();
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

// Refuses a picture whose size TooBig refuses, saying which.
void CheckSize(int64_t width, int64_t height) {
  if (!TooBig(width, height)) return;
  const std::string size = std::to_string(width) + " x " + std::to_string(height);
  if (width <= 0 || height <= 0) RaiseRunError(kErrInvalidPicture, "dimensions " + size);
  RaiseRunError(kErrInvalidPicture, "dimensions " + size + " over the limit of " +
                                        std::to_string(kMaxPicturePixels) + " pixels");
}

// libjpeg reports fatal errors through error_exit; we jump back out of the decoder.
struct JpegError {
  jpeg_error_mgr mgr;
  jmp_buf jump;
  bool cut_short = false;
  // What libjpeg said of the failure, or of the first warning that loses pixels.
  char message[JMSG_LENGTH_MAX] = "";
  int warning = 0;
};

void JpegErrorExit(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<JpegError*>(cinfo->err);
  err->mgr.format_message(cinfo, err->message);
  longjmp(err->jump, 1);
}

// The warnings after which the decoder goes on with made-up pixels: a file cut short (with or
// without an end marker after the cut), data that does not decode, a picture that promises more
// rows than its data holds. The decoder fills the gap with grey; we refuse the picture instead.
// Bytes found between two segments lose no pixel and are let through, as every viewer does.
bool LosesPixels(int code) {
  switch (code) {
    case JWRN_JPEG_EOF:
    case JWRN_HIT_MARKER:
    case JWRN_HUFF_BAD_CODE:
    case JWRN_MUST_RESYNC:
    case JWRN_NOT_SEQUENTIAL:
    case JWRN_BOGUS_PROGRESSION:
      return true;
    default:
      return false;
  }
}

void JpegMessage(j_common_ptr cinfo, int level) {
  auto* err = reinterpret_cast<JpegError*>(cinfo->err);
  if (level < 0 && LosesPixels(err->mgr.msg_code) && !err->cut_short) {
    err->cut_short = true;
    err->warning = err->mgr.msg_code;
    err->mgr.format_message(cinfo, err->message);
    // The picture is refused: the decoder stops here rather than make up the rest, which for a
    // few bytes claiming a progressive picture of 40 megapixels would touch all its coefficients.
    longjmp(err->jump, 1);
  }
}

// Why the decoder gave up, in the log's words: a file that ends early (or whose data stops at a
// marker before the pixels do) is "cut short"; anything else in libjpeg's own words.
std::string JpegFailure(const JpegError& err) {
  if (err.cut_short && (err.warning == JWRN_JPEG_EOF || err.warning == JWRN_HIT_MARKER)) {
    return "cut short";
  }
  return err.message[0] != '\0' ? std::string(err.message) : std::string("damaged JPEG data");
}

// Runs one step of the decoder; false when libjpeg gave up. The steps touch only plain data, so
// the jump out of them skips no destructor.
template <typename F>
bool JpegStep(JpegError& err, F&& step) {
  if (setjmp(err.jump) != 0) return false;
  step();
  return !err.cut_short;
}

// libjpeg's input: the chunk read to tell the format first, then the file a chunk at a time. A
// file that ends early gets the end marker the decoder asks for, with the warning that marks the
// picture cut short; a read error ends the decoding and is told apart afterwards.
struct JpegFileSource {
  jpeg_source_mgr pub;
  int fd;
  std::vector<uint8_t> buffer;
  int64_t taken = 0;  // bytes read from the file so far
  int read_error = 0;  // errno of a failed read
  bool too_long = false;
};

void JpegInitSource(j_decompress_ptr) {}
void JpegTermSource(j_decompress_ptr) {}

boolean JpegFillInput(j_decompress_ptr cinfo) {
  auto* src = reinterpret_cast<JpegFileSource*>(cinfo->src);
  const ssize_t got = ReadUpTo(src->fd, src->buffer.data(), src->buffer.size());
  if (got < 0) {
    src->read_error = errno;
    ERREXIT(cinfo, JERR_FILE_READ);
  }
  if (got == 0) {
    WARNMS(cinfo, JWRN_JPEG_EOF);
    src->buffer[0] = 0xFF;
    src->buffer[1] = JPEG_EOI;
    src->pub.next_input_byte = src->buffer.data();
    src->pub.bytes_in_buffer = 2;
    return TRUE;
  }
  src->taken += got;
  if (src->taken > max_picture_file_bytes) {
    src->too_long = true;
    ERREXIT(cinfo, JERR_BAD_LENGTH);
  }
  src->pub.next_input_byte = src->buffer.data();
  src->pub.bytes_in_buffer = static_cast<size_t>(got);
  return TRUE;
}

void JpegSkipInput(j_decompress_ptr cinfo, long count) {
  if (count <= 0) return;
  auto* src = reinterpret_cast<JpegFileSource*>(cinfo->src);
  size_t left = static_cast<size_t>(count);
  while (left > src->pub.bytes_in_buffer) {
    left -= src->pub.bytes_in_buffer;
    JpegFillInput(cinfo);
  }
  src->pub.next_input_byte += left;
  src->pub.bytes_in_buffer -= left;
}

// What the decoder keeps of a picture of several scans (progressive, or sequential with one scan
// a component) until its last scan: every coefficient at full size, whatever the scale decoded,
// two bytes a sample of each component. 0 for a picture of one scan, decoded a row band at a time.
int64_t CoefficientBytes(const jpeg_decompress_struct& cinfo) {
  if (!jpeg_has_multiple_scans(const_cast<j_decompress_ptr>(&cinfo))) return 0;
  int64_t bytes = 0;
  for (int c = 0; c < cinfo.num_components; ++c) {
    const jpeg_component_info& comp = cinfo.comp_info[c];
    const int64_t rows = (int64_t{comp.height_in_blocks} + comp.v_samp_factor - 1) /
                         comp.v_samp_factor * comp.v_samp_factor;
    bytes += int64_t{comp.width_in_blocks} * rows * DCTSIZE2 * int64_t{sizeof(JCOEF)};
  }
  return bytes;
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

// Where decoded rows go: `Row(y)` gives the place for row y, and `Done(y, n)` is told when rows
// y to y + n - 1 are there.
struct RowSink {
  virtual uint8_t* Row(int y) = 0;
  virtual void Done(int y, int n) = 0;
  virtual ~RowSink() = default;
};

// The shape of a JPEG as decoded, with the orientation its EXIF data asks for (kOrientNormal
// when it was not looked for).
struct JpegShape : PictureShape {
  ExifOrientation orientation = kOrientNormal;
};

// The orientation of the first APP1 "Exif" segment the decoder kept.
ExifOrientation SavedOrientation(const jpeg_decompress_struct& cinfo) {
  for (jpeg_saved_marker_ptr m = cinfo.marker_list; m != nullptr; m = m->next) {
    if (m->marker != JPEG_APP0 + 1 || m->data_length < 6 ||
        std::memcmp(m->data, "Exif\0\0", 6) != 0) {
      continue;
    }
    return ReadExifOrientation(m->data, m->data_length);
  }
  return kOrientNormal;
}

// Decodes at full size, or, when `needed` is given, at the smallest reduced scale whose output
// still covers what it asks. With `upright`, the EXIF orientation is read and `needed` is asked
// about (and answers for) the picture as it shows upright. `start` is told the shape (rows'
// size, full size, scale, orientation) before the first row goes to the sink it gives back; the
// rows are always the stored ones.
template <typename Start>
void DecodeJpeg(JpegFileSource* source, const NeededSize* needed, PictureOrientation orientation,
                Start&& start) {
  JpegDecoder d;
  jpeg_decompress_struct* cinfo = &d.cinfo;
  cinfo->src = &source->pub;
  // A read error shows as libjpeg giving up; it is the file's fault, not the picture's.
  auto fail = [source, &d]() {
    if (source->read_error != 0) RaiseUnreadable(source->read_error);
    if (source->too_long) RaiseFileTooLong();
    RaiseRunError(kErrInvalidPicture, JpegFailure(d.err));
  };
  const bool upright = orientation == PictureOrientation::kUpright;
  if (upright) jpeg_save_markers(cinfo, JPEG_APP0 + 1, 0xFFFF);
  if (!JpegStep(d.err, [cinfo] { jpeg_read_header(cinfo, TRUE); })) fail();
  CheckSize(cinfo->image_width, cinfo->image_height);
  // The coefficients of a picture within the pixel limit, of the components we draw (grey,
  // colour, CMYK), are allowed on top of the working memory: 40 megapixels take 120 MB in the
  // usual 4:2:0 sampling and 240 MB unsubsampled (SECURITY.md).
  if (cinfo->num_components == 1 || cinfo->num_components == 3 || cinfo->num_components == 4) {
    cinfo->mem->max_memory_to_use = kMaxJpegWorkingMemory + CoefficientBytes(*cinfo);
  }
  JpegShape shape;
  if (upright) shape.orientation = SavedOrientation(*cinfo);
  shape.himetric_width = PixelsToHimetric(static_cast<int32_t>(cinfo->image_width));
  shape.himetric_height = PixelsToHimetric(static_cast<int32_t>(cinfo->image_height));
  const bool cmyk = cinfo->jpeg_color_space == JCS_CMYK || cinfo->jpeg_color_space == JCS_YCCK;
  cinfo->out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
  if (needed != nullptr && *needed) {
    const int32_t iw = static_cast<int32_t>(cinfo->image_width);
    const int32_t ih = static_cast<int32_t>(cinfo->image_height);
    const bool swap = SwapsSides(shape.orientation);
    PixelSize want = swap ? (*needed)(ih, iw) : (*needed)(iw, ih);
    if (swap) std::swap(want.width, want.height);
    for (int denom : {8, 4, 2}) {
      cinfo->scale_num = 1;
      cinfo->scale_denom = static_cast<unsigned int>(denom);
      if (!JpegStep(d.err, [cinfo] { jpeg_calc_output_dimensions(cinfo); })) fail();
      if (static_cast<int64_t>(cinfo->output_width) >= want.width &&
          static_cast<int64_t>(cinfo->output_height) >= want.height) {
        shape.scale_denom = denom;
        break;
      }
    }
    if (shape.scale_denom == 1) cinfo->scale_denom = 1;
  }
  if (!JpegStep(d.err, [cinfo] { jpeg_start_decompress(cinfo); })) fail();
  const int w = static_cast<int>(cinfo->output_width), h = static_cast<int>(cinfo->output_height);
  CheckSize(w, h);
  if (cinfo->output_components != (cmyk ? 4 : 3)) {
    RaiseRunError(kErrInvalidPicture, "colour components the decoder does not give as RGB");
  }
  shape.width = w;
  shape.height = h;
  RowSink& sink = start(static_cast<const JpegShape&>(shape));
  if (!cmyk) {
    // RGB rows land where the sink says, as many at a time as the decoder gives.
    JSAMPROW rows[16];
    while (cinfo->output_scanline < cinfo->output_height) {
      const int y = static_cast<int>(cinfo->output_scanline);
      const int n = std::min(16, h - y);
      for (int i = 0; i < n; ++i) rows[i] = sink.Row(y + i);
      JDIMENSION got = 0;
      if (!JpegStep(d.err, [&] { got = jpeg_read_scanlines(cinfo, rows, n); }) || got == 0) {
        fail();
      }
      sink.Done(y, static_cast<int>(got));
    }
    if (!JpegStep(d.err, [cinfo] { jpeg_finish_decompress(cinfo); })) fail();
    return;
  }
  std::vector<JSAMPLE> line(static_cast<size_t>(w) * cinfo->output_components);
  JSAMPROW row = line.data();
  while (cinfo->output_scanline < cinfo->output_height) {
    const int y = static_cast<int>(cinfo->output_scanline);
    JDIMENSION got = 0;
    if (!JpegStep(d.err, [&] { got = jpeg_read_scanlines(cinfo, &row, 1); }) || got != 1) {
      fail();
    }
    uint8_t* out = sink.Row(y);
    // Adobe writes CMYK inverted, which CMYK JPEG files in practice follow.
    for (int x = 0; x < w; ++x) {
      const int k = line[x * 4 + 3];
      for (int c = 0; c < 3; ++c) {
        out[x * 3 + c] = static_cast<uint8_t>((line[x * 4 + c] * k + 127) / 255);
      }
    }
    sink.Done(y, 1);
  }
  if (!JpegStep(d.err, [cinfo] { jpeg_finish_decompress(cinfo); })) fail();
}

// Rows into a whole picture.
struct ImageSink : RowSink {
  RgbImage image;
  uint8_t* Row(int y) override { return image.row(y); }
  void Done(int, int) override {}
};

// Rows into a band of sixteen, each handed on once decoded.
struct BandSink : RowSink {
  std::vector<uint8_t> band;
  size_t stride = 0;
  const PictureRow* row = nullptr;
  uint8_t* Row(int y) override { return band.data() + static_cast<size_t>(y % 16) * stride; }
  void Done(int y, int n) override {
    for (int i = 0; i < n; ++i) (*row)(Row(y + i));
  }
};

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

// A GIF that giflib could not read, in giflib's words.
[[noreturn]] void GifFailed(int code) {
  const char* text = GifErrorString(code);
  RaiseRunError(kErrInvalidPicture,
                std::string("damaged GIF: ") + (text != nullptr ? text : "unknown error"));
}

// The first frame, composed onto the logical screen. Transparency is not kept: a transparent
// index shows its palette colour, as a picture's bitmap does.
RgbImage DecodeGif(std::string_view bytes) {
  GifSource source{bytes, 0};
  int error = 0;
  GifCloser closer{DGifOpen(&source, GifRead, &error)};
  GifFileType* gif = closer.gif;
  if (gif == nullptr) GifFailed(error);
  for (;;) {
    GifRecordType type;
    if (DGifGetRecordType(gif, &type) == GIF_ERROR) GifFailed(gif->Error);
    if (type == TERMINATE_RECORD_TYPE) RaiseRunError(kErrInvalidPicture, "GIF without a frame");
    if (type == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* block = nullptr;
      if (DGifGetExtension(gif, &code, &block) == GIF_ERROR) GifFailed(gif->Error);
      while (block != nullptr) {
        if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) GifFailed(gif->Error);
      }
      continue;
    }
    if (type != IMAGE_DESC_RECORD_TYPE) continue;
    if (DGifGetImageDesc(gif) == GIF_ERROR) GifFailed(gif->Error);
    const GifImageDesc& desc = gif->Image;
    CheckSize(desc.Width, desc.Height);
    const ColorMapObject* map = desc.ColorMap != nullptr ? desc.ColorMap : gif->SColorMap;
    if (map == nullptr || map->ColorCount <= 0) {
      RaiseRunError(kErrInvalidPicture, "GIF without a colour table");
    }
    int64_t screen_w = gif->SWidth, screen_h = gif->SHeight;
    if (screen_w <= 0 || screen_h <= 0) {  // no screen size given: the frame is the picture
      screen_w = int64_t{desc.Left} + desc.Width;
      screen_h = int64_t{desc.Top} + desc.Height;
    }
    CheckSize(screen_w, screen_h);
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
        if (DGifGetLine(gif, line.data(), desc.Width) == GIF_ERROR) GifFailed(gif->Error);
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

void SetPictureFileLimitForTesting(int64_t bytes) {
  max_picture_file_bytes = bytes > 0 ? bytes : kMaxPictureFileBytes;
}

Picture MakePicture(RgbImage bitmap) {
  Picture picture;
  picture.himetric_width = PixelsToHimetric(bitmap.width);
  picture.himetric_height = PixelsToHimetric(bitmap.height);
  picture.bitmap = std::move(bitmap);
  return picture;
}

namespace {

// Opens the file and reads its first chunk; a JPEG is decoded from there on by `jpeg`, any other
// picture read whole and decoded by `whole`.
template <typename Jpeg, typename Whole>
void LoadFile(const std::string& path, Jpeg&& jpeg, Whole&& whole) {
  PictureFile file;
  OpenPictureFile(path, &file);
  JpegFileSource source;
  source.fd = file.fd;
  source.buffer.resize(kReadChunk);
  const ssize_t got = ReadUpTo(file.fd, source.buffer.data(), source.buffer.size());
  if (got < 0) RaiseUnreadable(errno);
  const uint8_t* b = source.buffer.data();
  const size_t n = static_cast<size_t>(got);
  source.taken = got;
  if (n >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF) {
    source.pub.init_source = JpegInitSource;
    source.pub.fill_input_buffer = JpegFillInput;
    source.pub.skip_input_data = JpegSkipInput;
    source.pub.resync_to_restart = jpeg_resync_to_restart;
    source.pub.term_source = JpegTermSource;
    source.pub.next_input_byte = b;
    source.pub.bytes_in_buffer = n;
    return jpeg(&source);
  }
  source.buffer.resize(n);
  std::vector<uint8_t> bytes =
      n == kReadChunk ? ReadRest(file.fd, std::move(source.buffer)) : std::move(source.buffer);
  whole(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

Picture DecodeOther(std::string_view bytes) {
  const auto* b = reinterpret_cast<const uint8_t*>(bytes.data());
  const size_t n = bytes.size();
  if (n >= 6 && (std::memcmp(b, "GIF87a", 6) == 0 || std::memcmp(b, "GIF89a", 6) == 0)) {
    return MakePicture(DecodeGif(bytes));
  }
  if (n >= 2 && b[0] == 'B' && b[1] == 'M') {
    RgbImage image;
    if (!DecodeBmp(bytes, &image, kMaxPicturePixels)) {
      RaiseRunError(kErrInvalidPicture, "damaged or unsupported BMP");
    }
    return MakePicture(std::move(image));
  }
  if (n == 0) RaiseRunError(kErrInvalidPicture, "empty file");
  if (n >= 8 && std::memcmp(b, "\x89PNG\r\n\x1a\n", 8) == 0) {
    RaiseRunError(kErrInvalidPicture, "a PNG picture, not JPEG, GIF or BMP");
  }
  RaiseRunError(kErrInvalidPicture, "not a picture of a known format");
}

}  // namespace

Picture LoadPicture(const std::string& path) { return LoadPicture(path, NeededSize()); }

Picture LoadPicture(const std::string& path, const NeededSize& needed,
                    PictureOrientation orientation) {
  Picture picture;
  LoadFile(
      path,
      [&](JpegFileSource* source) {
        ImageSink sink;
        ExifOrientation turn = kOrientNormal;
        DecodeJpeg(source, &needed, orientation, [&](const JpegShape& shape) -> RowSink& {
          sink.image = UnfilledImage(shape.width, shape.height);
          picture.himetric_width = shape.himetric_width;
          picture.himetric_height = shape.himetric_height;
          picture.scale_denom = shape.scale_denom;
          turn = shape.orientation;
          return sink;
        });
        if (turn == kOrientNormal) {
          picture.bitmap = std::move(sink.image);
          return;
        }
        picture.bitmap = Orient(sink.image, turn);
        if (SwapsSides(turn)) std::swap(picture.himetric_width, picture.himetric_height);
      },
      [&](std::string_view bytes) { picture = DecodeOther(bytes); });
  return picture;
}

void LoadPictureRows(const std::string& path, const NeededSize& needed, const PictureStart& start,
                     const PictureRow& row, PictureOrientation orientation) {
  // A picture decoded whole, handed over row by row.
  auto hand_over = [&](const RgbImage& bitmap, PictureShape shape) {
    shape.width = bitmap.width;
    shape.height = bitmap.height;
    start(shape);
    for (int y = 0; y < bitmap.height; ++y) row(bitmap.row(y));
  };
  LoadFile(
      path,
      [&](JpegFileSource* source) {
        BandSink band;
        band.row = &row;
        // A JPEG to be turned is decoded whole (at its reduced scale) and turned before its
        // first row is handed over; every other one goes straight through a band of rows.
        ImageSink whole;
        JpegShape decoded;
        DecodeJpeg(source, &needed, orientation, [&](const JpegShape& shape) -> RowSink& {
          decoded = shape;
          if (shape.orientation != kOrientNormal) {
            whole.image = UnfilledImage(shape.width, shape.height);
            return whole;
          }
          band.stride = static_cast<size_t>(shape.width) * 3;
          band.band.resize(band.stride * 16);
          start(shape);
          return band;
        });
        if (decoded.orientation == kOrientNormal) return;
        PictureShape upright = decoded;
        if (SwapsSides(decoded.orientation)) {
          std::swap(upright.himetric_width, upright.himetric_height);
        }
        const RgbImage turned = Orient(whole.image, decoded.orientation);
        whole.image = RgbImage();
        hand_over(turned, upright);
      },
      [&](std::string_view bytes) {
        const Picture picture = DecodeOther(bytes);
        PictureShape shape;
        shape.himetric_width = picture.himetric_width;
        shape.himetric_height = picture.himetric_height;
        hand_over(picture.bitmap, shape);
      });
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

#include "codec/image_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <memory>
#include <new>
#include <vector>

// jpeglib.h needs size_t and FILE declared first.
#include <jerror.h>
#include <jpeglib.h>
#include <png.h>

#include "base/files.h"
#include "base/text.h"
#include "codec/bmp_codec.h"

namespace fm {
namespace {

// A file opened for writing that remembers its first failure, so that an encoder's output either
// lands whole or the caller learns that it did not.
class FileSink {
 public:
  FileSink() = default;
  ~FileSink() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileSink(const FileSink&) = delete;
  FileSink& operator=(const FileSink&) = delete;

  // Creates or truncates `path`; a status for the failure to open it.
  int32_t Open(const std::string& path) {
    path_ = path;
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    return fd_ >= 0 ? kGdiOk : GdiStatusOfOpenError(errno);
  }

  bool Write(const void* data, size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0 && !failed_) {
      ssize_t n = ::write(fd_, p, size);
      if (n < 0) {
        if (errno == EINTR) continue;
        failed_ = true;
        break;
      }
      p += n;
      size -= static_cast<size_t>(n);
    }
    return !failed_;
  }

  bool failed() const { return failed_; }

  // Closes the file; on an earlier or a closing failure the file is removed and false returned.
  bool Close() {
    int rc = ::close(fd_);
    fd_ = -1;
    if (rc != 0 && errno != EINTR) failed_ = true;
    if (failed_) ::unlink(path_.c_str());
    return !failed_;
  }

  // Closes and removes the file after an encoder failure.
  void Discard() {
    failed_ = true;
    Close();
  }

 private:
  std::string path_;
  int fd_ = -1;
  bool failed_ = false;
};

// ---- JPEG through libjpeg-turbo ----

struct JpegErrorManager {
  jpeg_error_mgr pub;
  jmp_buf jump;
};

void JpegErrorExit(j_common_ptr cinfo) {
  longjmp(reinterpret_cast<JpegErrorManager*>(cinfo->err)->jump, 1);
}
void JpegQuiet(j_common_ptr, int) {}
void JpegNoMessage(j_common_ptr) {}

constexpr size_t kJpegBufferSize = 1 << 16;

struct JpegDestination {
  jpeg_destination_mgr pub;
  FileSink* sink;
  JOCTET buffer[kJpegBufferSize];
};

void JpegInitDestination(j_compress_ptr cinfo) {
  auto* dest = reinterpret_cast<JpegDestination*>(cinfo->dest);
  dest->pub.next_output_byte = dest->buffer;
  dest->pub.free_in_buffer = kJpegBufferSize;
}

boolean JpegEmptyOutputBuffer(j_compress_ptr cinfo) {
  auto* dest = reinterpret_cast<JpegDestination*>(cinfo->dest);
  if (!dest->sink->Write(dest->buffer, kJpegBufferSize)) ERREXIT(cinfo, JERR_FILE_WRITE);
  dest->pub.next_output_byte = dest->buffer;
  dest->pub.free_in_buffer = kJpegBufferSize;
  return TRUE;
}

void JpegTermDestination(j_compress_ptr cinfo) {
  auto* dest = reinterpret_cast<JpegDestination*>(cinfo->dest);
  size_t used = kJpegBufferSize - dest->pub.free_in_buffer;
  if (used > 0 && !dest->sink->Write(dest->buffer, used)) ERREXIT(cinfo, JERR_FILE_WRITE);
}

// Kept free of C++ objects with destructors: a libjpeg failure leaves through longjmp. The rows
// are handed to the encoder straight from the picture (JCS_EXT_RGB), without a copy.
int32_t EncodeJpeg(const RgbImage& pic, int quality, int dots_per_inch, JSAMPROW* rows,
                   JpegDestination* dest, const RowsRead* rows_read) {
  jpeg_compress_struct cinfo;
  JpegErrorManager err;
  cinfo.err = jpeg_std_error(&err.pub);
  err.pub.error_exit = JpegErrorExit;
  err.pub.emit_message = JpegQuiet;
  err.pub.output_message = JpegNoMessage;
  if (setjmp(err.jump)) {
    int code = err.pub.msg_code;
    jpeg_destroy_compress(&cinfo);
    if (code == JERR_OUT_OF_MEMORY) return kGdiOutOfMemory;
    if (code == JERR_FILE_WRITE) return kGdiWin32Error;
    return kGdiGenericError;
  }
  jpeg_create_compress(&cinfo);
  dest->pub.init_destination = JpegInitDestination;
  dest->pub.empty_output_buffer = JpegEmptyOutputBuffer;
  dest->pub.term_destination = JpegTermDestination;
  cinfo.dest = &dest->pub;

  cinfo.image_width = static_cast<JDIMENSION>(pic.width);
  cinfo.image_height = static_cast<JDIMENSION>(pic.height);
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_EXT_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, quality, TRUE);
  cinfo.optimize_coding = FALSE;
  // The density tells a printer or viewer the picture's size on paper; it changes no pixel.
  cinfo.write_JFIF_header = TRUE;
  cinfo.density_unit = 1;
  cinfo.X_density = static_cast<UINT16>(dots_per_inch);
  cinfo.Y_density = static_cast<UINT16>(dots_per_inch);

  jpeg_start_compress(&cinfo, TRUE);
  // With someone to tell, the rows go one band of the encoder's own height at a time (sixteen
  // for 4:2:0); the file is the same either way.
  const JDIMENSION band = rows_read != nullptr
                              ? static_cast<JDIMENSION>(cinfo.max_v_samp_factor * DCTSIZE)
                              : cinfo.image_height;
  while (cinfo.next_scanline < cinfo.image_height) {
    jpeg_write_scanlines(&cinfo, rows + cinfo.next_scanline,
                         std::min(band, cinfo.image_height - cinfo.next_scanline));
    if (rows_read != nullptr) (*rows_read)(static_cast<int32_t>(cinfo.next_scanline));
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  return kGdiOk;
}

int32_t WriteJpeg(const RgbImage& pic, int quality, int dots_per_inch, FileSink* sink,
                  const RowsRead& rows_read) {
  std::vector<JSAMPROW> rows(static_cast<size_t>(pic.height));
  for (int y = 0; y < pic.height; ++y) rows[y] = const_cast<JSAMPROW>(pic.row(y));
  auto dest = std::make_unique<JpegDestination>();
  dest->sink = sink;
  return EncodeJpeg(pic, quality, dots_per_inch, rows.data(), dest.get(),
                    rows_read ? &rows_read : nullptr);
}

// ---- PNG through libpng ----

void PngWrite(png_structp png, png_bytep data, png_size_t size) {
  auto* sink = static_cast<FileSink*>(png_get_io_ptr(png));
  if (!sink->Write(data, size)) png_error(png, "write failed");
}
void PngFlush(png_structp) {}
void PngWarning(png_structp, png_const_charp) {}
void PngError(png_structp png, png_const_charp) { png_longjmp(png, 1); }

// Kept free of C++ objects with destructors: a libpng failure leaves through longjmp.
int32_t EncodePng(const RgbImage& pic, FileSink* sink) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, PngError, PngWarning);
  if (png == nullptr) return kGdiOutOfMemory;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    return kGdiOutOfMemory;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return sink->failed() ? kGdiWin32Error : kGdiGenericError;
  }
  png_set_write_fn(png, sink, PngWrite, PngFlush);
  png_set_IHDR(png, info, static_cast<png_uint_32>(pic.width), static_cast<png_uint_32>(pic.height),
               8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_set_pHYs(png, info, 3780, 3780, PNG_RESOLUTION_METER);  // 96 dots per inch
  png_write_info(png, info);
  for (int y = 0; y < pic.height; ++y) png_write_row(png, pic.row(y));
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return kGdiOk;
}

bool UsablePicture(const RgbImage& pic) {
  return !pic.empty() && pic.pixels.size() == pic.stride() * static_cast<size_t>(pic.height);
}

// Opens `path`, runs `encode` into it and closes it; on any failure the partial file is removed.
template <typename Encode>
int32_t WriteThrough(const std::string& path, Encode&& encode) {
  FileSink sink;
  int32_t status = sink.Open(path);
  if (status != kGdiOk) return status;
  try {
    status = encode(&sink);
  } catch (const std::bad_alloc&) {
    status = kGdiOutOfMemory;
  }
  if (status != kGdiOk) {
    sink.Discard();
    return status;
  }
  return sink.Close() ? kGdiOk : kGdiWin32Error;
}

}  // namespace

GdiStatus GdiStatusOfOpenError(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
      return kGdiFileNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
      return kGdiAccessDenied;
    case ENOMEM:
      return kGdiOutOfMemory;
    default:
      return kGdiWin32Error;
  }
}

int32_t WriteJpegFile(const RgbImage& pic, const std::string& path, int32_t quality,
                      const RowsRead& rows_read, int32_t dots_per_inch) {
  if (!UsablePicture(pic) || quality < 0 || quality > 100 || dots_per_inch < 1 ||
      dots_per_inch > 65535) {
    return kGdiInvalidParameter;
  }
  return WriteThrough(path, [&](FileSink* sink) {
    return WriteJpeg(pic, quality, dots_per_inch, sink, rows_read);
  });
}

cGdiPlus::cGdiPlus() { LoadEncoders(); }

void cGdiPlus::LoadEncoders() {
  // Only formats that are really written here are offered.
  encoders_ = {
      {Format::kBmp, "Built-in BMP Codec", "*.BMP;*.DIB;*.RLE"},
      {Format::kJpeg, "Built-in JPEG Codec", "*.JPG;*.JPEG;*.JPE;*.JFIF"},
      {Format::kPng, "Built-in PNG Codec", "*.PNG"},
  };
  encoder_count_ = static_cast<int32_t>(encoders_.size());
  patterns_.emplace();
  for (int32_t i = encoder_count_ - 1; i >= 0; --i) AddEncoderPatterns(encoders_[i].patterns, i);
}

void cGdiPlus::AddEncoderPatterns(const std::string& patterns, int32_t index) {
  size_t start = 0;
  size_t semi;
  while ((semi = patterns.find(';', start)) != std::string::npos) {
    (*patterns_)[UCase(patterns.substr(start, semi - start))] = index;
    start = semi + 1;
  }
  std::string last = Trim(patterns.substr(start));
  if (!last.empty()) (*patterns_)[UCase(last)] = index;
}

int32_t cGdiPlus::EncoderIndex(const std::string& pattern) const {
  if (!patterns_) return -1;
  auto it = patterns_->find(UCase(pattern));
  return it == patterns_->end() ? -1 : it->second;
}

std::string cGdiPlus::ExtensionOf(const std::string& path) {
  size_t dot = path.rfind('.');
  if (dot == std::string::npos || path.find('/', dot) != std::string::npos) return "";
  return path.substr(dot + 1);
}

int32_t cGdiPlus::PictureToFile(const RgbImage& pic, const std::string& sFilename, int32_t lQuality,
                                const RowsRead& rows_read) {
  const std::string extension = ExtensionOf(sFilename);
  const int32_t index = EncoderIndex("*." + extension);
  if (index >= 0) {
    if (!UsablePicture(pic)) return kGdiInvalidParameter;
    // The quality travels only with extensions that begin with J, as the JPEG patterns do.
    const bool with_quality = !extension.empty() && (extension[0] == 'J' || extension[0] == 'j');
    int32_t status = kGdiOk;
    switch (encoders_[index].format) {
      case Format::kJpeg:
        status =
            WriteJpegFile(pic, sFilename, with_quality ? lQuality : 75, rows_read, jpegDotsPerInch);
        break;
      case Format::kPng:
        status = WriteThrough(sFilename, [&](FileSink* sink) { return EncodePng(pic, sink); });
        break;
      case Format::kBmp:
        status = WriteThrough(sFilename, [&](FileSink* sink) {
          std::string bytes = EncodeBmp(pic);
          return sink->Write(bytes.data(), bytes.size()) ? kGdiOk : kGdiWin32Error;
        });
        break;
    }
    if (status != kGdiOk) return status;
  }
  // Whatever happened above, the answer is what stands at the path now.
  struct stat st;
  if (!IsOrdinaryFile(sFilename) || ::stat(sFilename.c_str(), &st) != 0 || st.st_size == 0) {
    return -1;
  }
  return kGdiOk;
}

std::string cGdiPlus::GdiErrorString(int32_t lError) {
  static const char* const kTexts[] = {
      "Generic Error",
      "Invalid Parameter",
      "Out Of Memory",
      "Object Busy",
      "Insufficient Buffer",
      "Not Implemented",
      "Win32 Error",
      "Wrong State",
      "Aborted",
      "File Not Found",
      "Value Overflow",
      "Access Denied",
      "Unknown Image Format",
      "FontFamily Not Found",
      "FontStyle Not Found",
      "Not TrueType Font",
      "Unsupported Gdiplus Version",
      "Gdiplus Not Initialized",
      "Property Not Found",
      "Property Not Supported",
  };
  if (lError >= 1 && lError <= 20) return kTexts[lError - 1];
  return "Unknown GDI+ Error";
}

}  // namespace fm

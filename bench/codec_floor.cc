// The codec floor of one brochure: only the JPEG work that any program making it must do, with
// libjpeg-turbo and nothing else. A brochure run is measured against this.
//
//   codec_floor prepare BROCHURE.jpg THUMB.jpg PIXELS.raw
//     Decodes, once and before any timing, the full-size brochure and the thumbnail that a run
//     wrote, and stores their pixels side by side (a small header, then RGB rows).
//   codec_floor run BACKGROUND.jpg PHOTO.jpg... PIXELS.raw OUT_FOLDER
//     Decodes the background and every photo at full size, each into a whole picture, then
//     encodes the stored brochure pixels at quality 95 and the thumbnail at quality 85 into
//     OUT_FOLDER (the two files a run writes), with the encoder settings a run uses.
#include <fcntl.h>
#include <stdio.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>

#include "base/process_memory.h"

namespace {

struct FreeMemory {
  void operator()(unsigned char* p) const { free(p); }
};
using Pixels = std::unique_ptr<unsigned char[], FreeMemory>;

// Pictures on whole, aligned 2 MB pages advised as huge pages, as the program's are. They come
// from the heap: decoded one at a time, each photo is cut from the memory the background left, so
// the floor touches no more fresh memory than its largest picture; the program, holding its canvas
// while it decodes photos, reuses their memory through blocks it keeps.
Pixels PictureMemory(size_t size) {
  constexpr size_t kHugePage = size_t{2} << 20;
  if (size < (size_t{256} << 10)) return Pixels(static_cast<unsigned char*>(malloc(size)));
  const size_t whole = (size + kHugePage - 1) & ~(kHugePage - 1);
  void* p = nullptr;
  if (posix_memalign(&p, kHugePage, whole) != 0) {
    perror("posix_memalign");
    exit(1);
  }
  madvise(p, whole, MADV_HUGEPAGE);
  return Pixels(static_cast<unsigned char*>(p));
}

struct Raw {
  uint32_t width;
  uint32_t height;
  Pixels pixels;
};

// The file goes to the decoder 64 KB at a time, as the program reads picture files.
struct Source {
  jpeg_source_mgr pub;
  int fd;
  JOCTET buffer[1 << 16];
};

void InitSource(j_decompress_ptr) {}
void TermSource(j_decompress_ptr) {}

boolean FillInput(j_decompress_ptr cinfo) {
  auto* src = reinterpret_cast<Source*>(cinfo->src);
  ssize_t n = read(src->fd, src->buffer, sizeof src->buffer);
  if (n < 0) {
    perror("read");
    exit(1);
  }
  if (n == 0) {  // cut short: the end marker the decoder asks for
    src->buffer[0] = 0xFF;
    src->buffer[1] = JPEG_EOI;
    n = 2;
  }
  src->pub.next_input_byte = src->buffer;
  src->pub.bytes_in_buffer = static_cast<size_t>(n);
  return TRUE;
}

void SkipInput(j_decompress_ptr cinfo, long count) {
  auto* src = reinterpret_cast<Source*>(cinfo->src);
  while (count > static_cast<long>(src->pub.bytes_in_buffer)) {
    count -= static_cast<long>(src->pub.bytes_in_buffer);
    FillInput(cinfo);
  }
  if (count > 0) {
    src->pub.next_input_byte += count;
    src->pub.bytes_in_buffer -= static_cast<size_t>(count);
  }
}

// Decodes a whole JPEG file to RGB at full size (libjpeg's default, accurate integer IDCT).
Raw Decode(const char* path) {
  auto source = std::make_unique<Source>();
  source->fd = open(path, O_RDONLY | O_CLOEXEC);
  if (source->fd < 0) {
    perror(path);
    exit(1);
  }
  source->pub.init_source = InitSource;
  source->pub.fill_input_buffer = FillInput;
  source->pub.skip_input_data = SkipInput;
  source->pub.resync_to_restart = jpeg_resync_to_restart;
  source->pub.term_source = TermSource;
  source->pub.bytes_in_buffer = 0;
  source->pub.next_input_byte = nullptr;
  jpeg_decompress_struct cinfo;
  jpeg_error_mgr err;
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_decompress(&cinfo);
  cinfo.src = &source->pub;
  jpeg_read_header(&cinfo, TRUE);
  cinfo.out_color_space = JCS_RGB;
  jpeg_start_decompress(&cinfo);
  Raw raw{cinfo.output_width, cinfo.output_height, {}};
  // The same memory as the program's pictures: whole 2 MB pages, aligned and advised as huge
  // pages before they are first touched, and not filled before the decoder writes them.
  raw.pixels = PictureMemory(size_t{raw.width} * raw.height * 3);
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW rows[16];
    for (int i = 0; i < 16; ++i) {
      const size_t y = std::min<size_t>(cinfo.output_scanline + i, raw.height - 1);
      rows[i] = raw.pixels.get() + y * raw.width * 3;
    }
    jpeg_read_scanlines(&cinfo, rows, 16);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  close(source->fd);
  return raw;
}

// The encoder's output goes to the file in writes of 64 KB, as the program's does (libjpeg's own
// stdio destination would make one write of 4 KB at a time).
struct Destination {
  jpeg_destination_mgr pub;
  int fd;
  JOCTET buffer[1 << 16];
};

void WriteAll(int fd, const JOCTET* data, size_t size) {
  while (size > 0) {
    const ssize_t n = write(fd, data, size);
    if (n <= 0) {
      perror("write");
      exit(1);
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
}

void InitDestination(j_compress_ptr cinfo) {
  auto* dest = reinterpret_cast<Destination*>(cinfo->dest);
  dest->pub.next_output_byte = dest->buffer;
  dest->pub.free_in_buffer = sizeof dest->buffer;
}

boolean EmptyOutputBuffer(j_compress_ptr cinfo) {
  auto* dest = reinterpret_cast<Destination*>(cinfo->dest);
  WriteAll(dest->fd, dest->buffer, sizeof dest->buffer);
  InitDestination(cinfo);
  return TRUE;
}

void TermDestination(j_compress_ptr cinfo) {
  auto* dest = reinterpret_cast<Destination*>(cinfo->dest);
  WriteAll(dest->fd, dest->buffer, sizeof dest->buffer - dest->pub.free_in_buffer);
}

// Encodes RGB rows as a baseline 4:2:0 JPEG, as the brochure writer does.
void Encode(const unsigned char* pixels, uint32_t width, uint32_t height, int quality,
            const std::string& path) {
  auto dest = std::make_unique<Destination>();
  dest->fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (dest->fd < 0) {
    perror(path.c_str());
    exit(1);
  }
  dest->pub.init_destination = InitDestination;
  dest->pub.empty_output_buffer = EmptyOutputBuffer;
  dest->pub.term_destination = TermDestination;
  jpeg_compress_struct cinfo;
  jpeg_error_mgr err;
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_compress(&cinfo);
  cinfo.dest = &dest->pub;
  cinfo.image_width = width;
  cinfo.image_height = height;
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_EXT_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, quality, TRUE);
  cinfo.optimize_coding = FALSE;
  cinfo.density_unit = 1;
  cinfo.X_density = 96;
  cinfo.Y_density = 96;
  jpeg_start_compress(&cinfo, TRUE);
  std::vector<JSAMPROW> rows(height);
  for (uint32_t y = 0; y < height; ++y) {
    rows[y] = const_cast<unsigned char*>(pixels) + size_t{y} * width * 3;
  }
  while (cinfo.next_scanline < cinfo.image_height) {
    jpeg_write_scanlines(&cinfo, rows.data() + cinfo.next_scanline,
                         cinfo.image_height - cinfo.next_scanline);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  if (close(dest->fd) != 0) {
    perror(path.c_str());
    exit(1);
  }
}

int Prepare(const char* brochure, const char* thumb, const char* out) {
  const Raw full = Decode(brochure);
  const Raw small = Decode(thumb);
  FILE* f = fopen(out, "wb");
  if (f == nullptr) {
    perror(out);
    return 1;
  }
  const uint32_t header[4] = {full.width, full.height, small.width, small.height};
  fwrite(header, sizeof header, 1, f);
  fwrite(full.pixels.get(), 1, size_t{full.width} * full.height * 3, f);
  fwrite(small.pixels.get(), 1, size_t{small.width} * small.height * 3, f);
  return fclose(f) == 0 ? 0 : 1;
}

int Run(int count, char** pictures, const char* raw_path, const std::string& out) {
  for (int i = 0; i < count; ++i) {
    const Raw raw = Decode(pictures[i]);
    if (raw.pixels == nullptr) return 1;
  }
  // The stored pixels are read into picture memory, where a run holds its canvas. Encoding them
  // from a mapping of the file instead cost more than the read: on this kind of virtual machine
  // the first pass over the mapping's 6,000 small pages made the first encode some 10 ms slower
  // than a second one, where the read takes about 5 ms.
  const int fd = open(raw_path, O_RDONLY | O_CLOEXEC);
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0) {
    perror(raw_path);
    return 1;
  }
  const size_t size = static_cast<size_t>(st.st_size);
  Pixels stored = PictureMemory(size);
  for (size_t got = 0; got < size;) {
    const ssize_t n = pread(fd, stored.get() + got, std::min<size_t>(size - got, size_t{1} << 20),
                            static_cast<off_t>(got));
    if (n <= 0) {
      perror(raw_path);
      return 1;
    }
    got += static_cast<size_t>(n);
  }
  close(fd);
  const auto* header = reinterpret_cast<const uint32_t*>(stored.get());
  if (size < 16 ||
      size_t{header[0]} * header[1] * 3 + size_t{header[2]} * header[3] * 3 + 16 != size) {
    fprintf(stderr, "%s: not a pixels file\n", raw_path);
    return 1;
  }
  const auto* full = reinterpret_cast<const unsigned char*>(header + 4);
  const unsigned char* small = full + size_t{header[0]} * header[1] * 3;
  Encode(full, header[0], header[1], 95, out + "/floor-full.jpg");
  Encode(small, header[2], header[3], 85, out + "/floor-thumb.jpg");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // The program's own process memory: a heap that is kept, its first megabyte made ready at once.
  fm::SetUpProcessMemory();
  if (argc == 5 && std::strcmp(argv[1], "prepare") == 0) return Prepare(argv[2], argv[3], argv[4]);
  if (argc >= 5 && std::strcmp(argv[1], "run") == 0) {
    return Run(argc - 4, argv + 2, argv[argc - 2], argv[argc - 1]);
  }
  fprintf(stderr,
          "usage: codec_floor prepare BROCHURE.jpg THUMB.jpg PIXELS.raw\n"
          "       codec_floor run BACKGROUND.jpg PHOTO.jpg... PIXELS.raw OUT_FOLDER\n");
  return 2;
}

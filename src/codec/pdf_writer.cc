#include "codec/pdf_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "base/files.h"
#include "codec/image_writer.h"

namespace fm {
namespace {

int32_t Big16(std::string_view bytes, size_t at) {
  return (static_cast<unsigned char>(bytes[at]) << 8) | static_cast<unsigned char>(bytes[at + 1]);
}

// Markers that carry no length: the restart markers, start and end of image, TEM.
bool StandsAlone(unsigned char marker) {
  return (marker >= 0xD0 && marker <= 0xD9) || marker == 0x01;
}

// Start-of-frame markers: C0 to CF except DHT (C4), JPG (C8) and DAC (CC).
bool IsFrameMarker(unsigned char marker) {
  return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

// A number as PDF writes it, and a byte offset as the cross-reference table does (ten digits).
std::string Offset10(size_t offset) {
  std::string digits = std::to_string(offset);
  return std::string(digits.size() < 10 ? 10 - digits.size() : 0, '0') + digits;
}

}  // namespace

std::optional<JpegFrame> ReadJpegFrame(std::string_view jpeg) {
  if (jpeg.size() < 4 || static_cast<unsigned char>(jpeg[0]) != 0xFF ||
      static_cast<unsigned char>(jpeg[1]) != 0xD8) {
    return std::nullopt;
  }
  size_t at = 2;
  while (at + 1 < jpeg.size()) {
    if (static_cast<unsigned char>(jpeg[at]) != 0xFF) return std::nullopt;
    const unsigned char marker = static_cast<unsigned char>(jpeg[at + 1]);
    if (marker == 0xFF) {  // a fill byte before the marker
      ++at;
      continue;
    }
    at += 2;
    if (StandsAlone(marker)) {
      // Entropy-coded data (after SOS) comes only after the frame header, so reaching the end of
      // image or a scan first means there is none.
      if (marker == 0xD9) return std::nullopt;
      continue;
    }
    if (at + 2 > jpeg.size()) return std::nullopt;
    const int32_t length = Big16(jpeg, at);
    if (length < 2 || at + static_cast<size_t>(length) > jpeg.size()) return std::nullopt;
    if (marker == 0xDA) return std::nullopt;  // a scan before any frame header
    if (IsFrameMarker(marker)) {
      if (length < 8) return std::nullopt;
      JpegFrame frame;
      frame.precision = static_cast<unsigned char>(jpeg[at + 2]);
      frame.height = Big16(jpeg, at + 3);
      frame.width = Big16(jpeg, at + 5);
      frame.components = static_cast<unsigned char>(jpeg[at + 7]);
      return frame;
    }
    at += static_cast<size_t>(length);
  }
  return std::nullopt;
}

int32_t WriteJpegPagePdf(std::string_view jpeg, const std::string& path, int32_t page_width,
                         int32_t page_height) {
  const std::optional<JpegFrame> frame = ReadJpegFrame(jpeg);
  if (!frame || frame->precision != 8 || frame->width <= 0 || frame->height <= 0 ||
      (frame->components != 1 && frame->components != 3) || page_width <= 0 || page_height <= 0) {
    return kGdiInvalidParameter;
  }
  const std::string w = std::to_string(page_width);
  const std::string h = std::to_string(page_height);
  const std::string content = "q " + w + " 0 0 " + h + " 0 0 cm /Im0 Do Q";

  // Objects 1 to 5 in order; the image's bytes go in as they are, between its dictionary and the
  // end of its stream.
  std::string head = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
  std::vector<size_t> offsets;
  offsets.push_back(head.size());
  head += "1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n";
  offsets.push_back(head.size());
  head += "2 0 obj\n<< /Type /Pages /Kids [3 0 R] /Count 1 >>\nendobj\n";
  offsets.push_back(head.size());
  head += "3 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + w + " " + h +
          "] /Resources << /XObject << /Im0 4 0 R >> >> /Contents 5 0 R >>\nendobj\n";
  offsets.push_back(head.size());
  head += "4 0 obj\n<< /Type /XObject /Subtype /Image /Width " + std::to_string(frame->width) +
          " /Height " + std::to_string(frame->height) + " /ColorSpace " +
          (frame->components == 3 ? "/DeviceRGB" : "/DeviceGray") +
          " /BitsPerComponent 8 /Filter /DCTDecode /Length " + std::to_string(jpeg.size()) +
          " >>\nstream\n";
  std::string tail = "\nendstream\nendobj\n";
  size_t position = head.size() + jpeg.size() + tail.size();
  offsets.push_back(position);
  tail += "5 0 obj\n<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content +
          "\nendstream\nendobj\n";
  position = head.size() + jpeg.size() + tail.size();
  // Each cross-reference entry is exactly 20 bytes: ten digits, space, five digits, space, the
  // type and a two-byte end of line.
  tail += "xref\n0 " + std::to_string(offsets.size() + 1) + "\n0000000000 65535 f\r\n";
  for (size_t offset : offsets) tail += Offset10(offset) + " 00000 n\r\n";
  tail += "trailer\n<< /Size " + std::to_string(offsets.size() + 1) +
          " /Root 1 0 R >>\nstartxref\n" + std::to_string(position) + "\n%%EOF\n";

  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return GdiStatusOfOpenError(errno);
  bool ok = WriteAll(fd, head) && WriteAll(fd, jpeg) && WriteAll(fd, tail);
  ok = ::close(fd) == 0 && ok;
  if (!ok) {
    ::unlink(path.c_str());
    return kGdiWin32Error;
  }
  return kGdiOk;
}

}  // namespace fm

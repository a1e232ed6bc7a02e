// A one-page PDF that holds a JPEG as it is: the JPEG's own bytes become the page's only image
// (DCTDecode, no second encoding), stretched over the whole page.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace fm {

// What a JPEG's frame header says of its picture.
struct JpegFrame {
  int32_t width = 0;
  int32_t height = 0;
  int32_t components = 0;  // 1 grey, 3 colour
  int32_t precision = 0;   // bits a sample
};

// The frame header of the JPEG `jpeg` (its first SOFn marker after the start of image); empty
// when the bytes are not a JPEG or end before a frame header.
std::optional<JpegFrame> ReadJpegFrame(std::string_view jpeg);

// Writes to `path` (created or truncated) a PDF of one page `page_width` x `page_height` points
// whose content is the JPEG `jpeg` drawn over the whole page. Its width and height are taken from
// its frame header. 0 on success; kGdiInvalidParameter (no file touched) when the bytes are not an
// 8-bit grey or colour JPEG or the page size is not positive; otherwise the status of the failed
// open or write, and then no part of the file is left behind.
int32_t WriteJpegPagePdf(std::string_view jpeg, const std::string& path, int32_t page_width,
                         int32_t page_height);

}  // namespace fm

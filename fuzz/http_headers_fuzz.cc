// A server's response as the HTTP client keeps it: header lines, status code, the body's refresh
// tag, and the attribute and HTTP date readers on the same bytes.
#include <string>

#include "fuzz_support.h"
#include "support/download.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view raw(reinterpret_cast<const char*>(data), size);
  fm::clsDownload download;
  const std::string target = download.TakeResponseForTesting(raw, "http://127.0.0.1/page");
  FUZZ_CHECK(target != "http://127.0.0.1/page");
  download.getHeader("");
  download.getHeader("Content-Type");
  download.getHeader("Content-Length");
  download.getHeader("Location");
  const int32_t status = download.getStatusCode();
  (void)status;
  FUZZ_CHECK(download.getData().size() <= size);

  fm::clsDownload::AttributeValue(raw, "content");
  fm::clsDownload::AttributeValue(raw, "URL");
  const fm::VbDate date = fm::clsDownload::RFC822DateToVBDate(raw);
  fm::clsDownload::VBDateToRFC822Date(date);
  return 0;
}

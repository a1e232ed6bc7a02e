// The CGI request reader on any request: the first four lines of the input are REQUEST_METHOD,
// CONTENT_TYPE, QUERY_STRING and CONTENT_LENGTH (the body's true length when that line is
// empty); the rest is the body on standard input. The body is also parsed directly as both kinds.
#include <fcntl.h>

#include <string>
#include <vector>

#include "cgi/request.h"
#include "fuzz_support.h"

namespace {

void CheckTable(const std::vector<fm::CgiParamEntry>& table) {
  for (const fm::CgiParamEntry& e : table) {
    FUZZ_CHECK(e.ValueLength == std::to_string(e.Value.size()));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fm::fuzz::MemoryFile body_file;
  static const int null_out = open("/dev/null", O_WRONLY | O_CLOEXEC);
  static const bool ready = (fm::fuzz::UseScratchProgramFolder(), true);
  (void)ready;

  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::string fields[4];
  for (std::string& field : fields) {
    size_t lf = input.find('\n');
    if (lf == std::string_view::npos) lf = input.size();
    field = std::string(input.substr(0, lf));
    input.remove_prefix(lf == input.size() ? lf : lf + 1);
  }
  if (fields[3].empty()) fields[3] = std::to_string(input.size());
  body_file.Fill(reinterpret_cast<const uint8_t*>(input.data()), input.size());

  fm::CgiIo io;
  io.in_fd = body_file.fd();
  io.out_fd = null_out;
  io.env = [&fields](const char* name) -> std::string {
    const std::string_view n(name);
    if (n == "REQUEST_METHOD") return fields[0];
    if (n == "CONTENT_TYPE") return fields[1];
    if (n == "QUERY_STRING") return fields[2];
    if (n == "CONTENT_LENGTH") return fields[3];
    return std::string();
  };
  fm::CgiStartRequest(io);
  fm::CgiParam("brochure");
  fm::CgiParam("xlid");
  CheckTable(fm::CgiParamTable());
  fm::CgiEnd();
  fm::fuzz::ForgetLogs();

  std::vector<fm::CgiParamEntry> table;
  fm::CgiParseMultipart(input, &table);
  fm::CgiParseUrlEncoded(input, &table);
  CheckTable(table);
  return 0;
}

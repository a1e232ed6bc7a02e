#include <cstring>

#include "base/process_memory.h"
#include "driver/fastcgi_worker.h"
#include "driver/request_driver.h"

int main(int argc, char** argv) {
  fm::SetUpProcessMemory();
  // A FastCGI manager hands over a listening socket as standard input. Options count only outside
  // a CGI request, where a web server passes a query's words without "=" as arguments.
  if (fm::StdinIsListeningSocket()) return fm::ServeFastCgi("");
  if (!fm::StartedAsCgi() && argc == 3 && std::strcmp(argv[1], "--fastcgi") == 0) {
    return fm::ServeFastCgi(argv[2]);
  }
  fm::Main();
  return 0;
}

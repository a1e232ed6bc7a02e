#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "base/files.h"
#include "base/process_memory.h"
#include "config/error_log.h"
#include "driver/command_line.h"
#include "driver/fastcgi_worker.h"
#include "driver/request_driver.h"

int main(int argc, char** argv) {
  fm::SetUpProcessMemory();
  // A FastCGI manager hands over a listening socket as standard input.
  if (fm::StdinIsListeningSocket()) return fm::ServeFastCgi("");
  // A web server's request is answered whatever words its query passed as arguments; only a
  // program started from a shell or a job reads options. Started at a terminal with nothing
  // else, it says how it is used rather than writing a picture onto the terminal (a web server
  // never gives a terminal as the output).
  const bool cgi = fm::StartedAsCgi([](const char* name) { return std::getenv(name); });
  if (!cgi && (argc > 1 || ::isatty(1) == 1)) {
    fm::SetLogPlace(fm::ProgramFolder(), fm::ProgramBaseName());
    return fm::RunCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  }
  fm::Main();
  return 0;
}

// The program run from a shell or a batch job rather than by a web server: --help, --version,
// "render" (one brochure) and "render-all" (every listing's brochures).
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace fm {

// True when a web server started the program: the CGI variables are in the environment. Its
// arguments are then words of the query (a server passes those without "=" as arguments) and
// never options.
bool StartedAsCgi(const std::function<const char*(const char*)>& getenv);

// Exit statuses of the command line.
constexpr int kExitMade = 0;     // every brochure asked for was made
constexpr int kExitNotMade = 1;  // one or more could not be made; standard error says why
constexpr int kExitUsage = 2;    // a usage error, or settings that cannot be used

// Runs the command line (the arguments after the program's name) and returns the exit status.
// The program folder and name must be set first (SetLogPlace).
int RunCommandLine(const std::vector<std::string>& args);

// The brochure data files of every listing under the documents folder: property/NN/XLID/*.htm
// (and .html), XLID a listing key, in order of key and name.
struct BrochureDataFile {
  int32_t xlid = 0;
  std::string name;
};
std::vector<BrochureDataFile> FindBrochureDataFiles(const std::string& docPath);

}  // namespace fm

/*
 * Turns command-line arguments into brochure jobs, runs them and reports the outcome as an exit
 * status. RunCommandLine answers the simple commands itself and passes render and render-all
 * through ParseOptions to Run. Run loads the settings before anything that depends on them,
 * resolves the listings, and builds jobs and labels as parallel lists. RunJobs then calls back
 * into Run to draw, announce and count each job, with Progress showing the state. Listings that
 * cannot be resolved or have no data count as failures beside the brochures that were not made.
 */
#include "driver/command_line.h"

#include <dirent.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string_view>

#include "base/files.h"
#include "base/numeric.h"
#include "base/run_error.h"
#include "base/text.h"
#include "config/error_log.h"
#include "config/settings.h"
#include "driver/fastcgi_worker.h"
#include "driver/job_processes.h"
#include "driver/request_context.h"
#include "driver/request_driver.h"
#include "driver/site_check.h"
#include "listing/identifiers.h"
#include "listing/listing_paths.h"
#include "listing/listing_sheet.h"
#include "render/brochure_data.h"
#include "render/layout.h"
#include "surface/font.h"

#ifndef FLYERMILL_VERSION
// Stands in when the build defines no version; --version then prints "flyermill unknown".
#define FLYERMILL_VERSION "unknown"
#endif

namespace fm {

namespace {

constexpr char kUsage[] =
    "Usage:\n"
    "  flyermill render (--xlid KEY | --id ID) --brochure FILE [--template 1|2] [--pdf]\n"
    "                   [--out FILE] [--param NAME=VALUE]...\n"
    "      Draw one brochure. The full-size JPEG goes to the brochure folder (and a PDF of the\n"
    "      same name beside it with --pdf or the \"write pdf\" setting); --out also writes the\n"
    "      small picture a web request would answer with to FILE. --param gives a request\n"
    "      switch (agentinfo, clientinfo, hide_net_info, debug) as a web request would.\n"
    "  flyermill render-all [--template 1|2|both] [--pdf] [--xlid KEY]... [--id ID]...\n"
    "                       [--param NAME=VALUE]... [-j N]\n"
    "      Draw the brochures of every listing that has brochure data in the documents folder\n"
    "      (property/NN/KEY/*.htm), or only of the listings named; -j N draws N at a time (by\n"
    "      as many worker processes; the default is the number of processors, 1 one by one).\n"
    "  flyermill check\n"
    "      Check the settings, folders, catalog, layout pictures, fonts and QR road for the user\n"
    "      running it (run it as the web server's user): one line per problem with what to do.\n"
    "      Exit status 0 no problem, 1 some, 2 settings that cannot be read.\n"
    "  flyermill --fastcgi ADDRESS\n"
    "      Serve FastCGI requests on a unix socket path or 127.0.0.1:PORT / [::1]:PORT (also\n"
    "      when started with a listening socket as standard input, by spawn-fcgi, lighttpd or\n"
    "      mod_fcgid).\n"
    "  flyermill --help | --version\n"
    "\n"
    "Started by a web server (CGI), flyermill answers the request instead and takes no options.\n"
    "Settings are read from the settings file beside the program, as for a web request.\n"
    "Exit status: 0 every brochure was made; 1 one or more were not (the reasons are on\n"
    "standard error); 2 a usage or settings error.\n";

// What ParseOptions fills in and Run reads. The command must be set before parsing, because some
// options are accepted for one command only.
struct Options {
  std::string command;
  std::vector<int32_t> xlids;
  std::vector<std::string> ids;
  std::string brochure;
  // "1", "2" or, for render-all, "both"; Run puts a "0" in front to compare it with the layout
  // names.
  std::string layout = "2";
  std::string out;
  bool pdf = false;
  std::map<std::string, std::string> params;
  size_t at_once = 0;  // brochures drawn at a time; 0 for as many as there are processors
};

int UsageError(const std::string& message) {
  std::fprintf(stderr, "flyermill: %s\nTry 'flyermill --help'.\n", message.c_str());
  return kExitUsage;
}

// A whole number from 1 written plainly ("7", not "07", "+7" or "7.0").
std::optional<int32_t> PositiveNumber(const std::string& text) {
  // The conversion accepts looser spellings, so the number is written back and compared: "07"
  // gives 7, whose text "7" differs, and is refused.
  const std::optional<int32_t> n = ToInt32(NumericValue(text));
  if (!n || *n <= 0 || IntText(*n) != text) return std::nullopt;
  return n;
}

// Reads the options after the command; a message when they cannot be used.
std::optional<std::string> ParseOptions(const std::vector<std::string>& args, Options* o) {
  // Starts at 1 because args[0] is the command.
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Takes the next argument and steps i onto it, so the loop goes on behind the value. Whatever
    // follows is taken, even if it looks like an option: "--out --pdf" names a file "--pdf". A
    // returned text is the error; nullopt means the value was read.
    auto value = [&](std::string* into) -> std::optional<std::string> {
      if (i + 1 >= args.size()) return "option " + a + " needs a value";
      *into = args[++i];
      return std::nullopt;
    };
    std::string v;
    std::optional<std::string> missing;
    if (a == "--pdf") {
      o->pdf = true;
    } else if (a == "--xlid") {
      if ((missing = value(&v))) return missing;
      const std::optional<int32_t> key = PositiveNumber(v);
      if (!key) return "not a listing key: " + v;
      o->xlids.push_back(*key);
    } else if (a == "--id") {
      if ((missing = value(&v))) return missing;
      if (v.empty()) return std::string("an empty --id");
      o->ids.push_back(v);
    } else if (a == "--brochure" && o->command == "render") {
      // The command is part of the condition, so render-all falls through to the unknown-option
      // message.
      if ((missing = value(&o->brochure))) return missing;
    } else if (a == "--out" && o->command == "render") {
      if ((missing = value(&o->out))) return missing;
    } else if (a == "--template") {
      if ((missing = value(&o->layout))) return missing;
      if (o->layout != "1" && o->layout != "2" &&
          !(o->command == "render-all" && o->layout == "both")) {
        return "--template takes 1 or 2" +
               std::string(o->command == "render-all" ? " or both" : "") + ", not " + o->layout;
      }
    } else if (a == "-j" && o->command == "render-all") {
      if ((missing = value(&v))) return missing;
      const std::optional<int32_t> n = PositiveNumber(v);
      if (!n) return "-j takes a number of brochures at a time from 1, not " + v;
      o->at_once = static_cast<size_t>(*n);
    } else if (a == "--param") {
      if ((missing = value(&v))) return missing;
      // Splits at the first "=", so "a=b=c" gives the name a and the value "b=c". Names are stored
      // in lower case to match the lookup in Run, and a repeated name keeps its last value.
      const size_t eq = v.find('=');
      if (eq == std::string::npos || eq == 0) return "--param takes NAME=VALUE, not " + v;
      o->params[LCase(v.substr(0, eq))] = v.substr(eq + 1);
    } else {
      return "unknown option for " + o->command + ": " + a;
    }
  }
  if (o->command == "render") {
    // Both kinds are counted together, so one --xlid plus one --id is refused as well. For
    // render-all, no listing at all is valid and means every one.
    if (o->xlids.size() + o->ids.size() != 1) return std::string("render takes one --xlid or --id");
    if (o->brochure.empty()) return std::string("render needs --brochure");
  }
  return std::nullopt;
}

// Where a run's lines go: on a terminal a progress bar that the log's copies on standard error
// pass above; elsewhere a plain line per brochure on standard output.
class Progress {
 public:
  Progress(size_t total, LogContext& log)
      : total_(total), bar_(total > 1 && ::isatty(2) == 1), log_(log) {
    if (bar_) {
      // The bar is wiped, the log line written in its place, and the bar drawn again below it.
      log_.SetMirror([this](std::string_view line) {
        Clear();
        std::fwrite(line.data(), 1, line.size(), stderr);
        Draw();
      });
    }
  }
  ~Progress() {
    if (bar_) {
      Clear();
      // The mirror holds a pointer to this object, so it must be removed before the object goes.
      log_.SetMirror(nullptr);
    }
  }
  void Start(const std::string& what) {
    current_ = what;
    if (bar_) Draw();
  }
  void Done(bool made, const std::string& what, const std::string& file) {
    // Counts failures too, so the bar reaches its end even when some brochures were not made.
    ++done_;
    if (bar_) {
      if (!made) {
        Clear();
        std::fprintf(stderr, "not made: %s\n", what.c_str());
      }
      Draw();
    } else {
      std::printf("%s %s%s%s\n", made ? "made" : "not made:", what.c_str(),
                  file.empty() ? "" : " -> ", file.c_str());
      // Makes each line reach a pipe or file at once instead of waiting in the output buffer.
      std::fflush(stdout);
    }
  }

 private:
  // Goes back to the first column and erases to the end of the line, so a shorter label leaves no
  // remains of a longer one.
  void Clear() { std::fputs("\r\033[K", stderr); }
  void Draw() {
    constexpr size_t kWidth = 30;
    // Multiplies before dividing to keep the fraction: 5 of 12 gives 150 / 12 = 12 marks, while 5
    // / 12 would give 0. A total of 0 must not reach the division.
    const size_t filled = total_ ? done_ * kWidth / total_ : kWidth;
    std::fprintf(stderr, "\r[%s%s] %zu/%zu %s", std::string(filled, '#').c_str(),
                 std::string(kWidth - filled, '.').c_str(), done_, total_, current_.c_str());
    std::fflush(stderr);
  }

  size_t total_;
  size_t done_ = 0;
  bool bar_;
  LogContext& log_;
  std::string current_;
};

// The brochure data files in one listing's folder.
std::vector<std::string> DataFilesIn(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  // With ec given, a folder that cannot be opened yields no entries instead of an exception, so
  // the caller sees an empty list.
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    const std::string name = entry.path().filename().string();
    const std::string lower = LCase(name);
    if (name[0] == '.' || !entry.is_regular_file(ec)) continue;
    if (lower.ends_with(".htm") || lower.ends_with(".html")) names.push_back(name);
  }
  // A directory is read in no fixed order; sorting makes runs repeatable.
  std::sort(names.begin(), names.end());
  return names;
}

// Copies the small picture to where --out asks and removes it from the temporary folder.
bool DeliverThumbnail(const std::string& from, const std::string& to) {
  std::error_code ec;
  // Copying also works when the two paths lie on different file systems, where a rename would
  // fail. The source is removed whether or not the copy succeeded.
  std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, ec);
  ::unlink(from.c_str());
  if (ec) {
    std::fprintf(stderr, "flyermill: cannot write %s: %s\n", to.c_str(), ec.message().c_str());
    return false;
  }
  return true;
}

int Run(const Options& o, const std::string& commandText) {
  // One context for the run; each brochure gets a catalog session of its own.
  RequestContext request;
  request.log.SetRequestSource([commandText] { return commandText; });
  if (!request.LoadSettings()) {
    std::fprintf(stderr, "flyermill: the settings file %s%s.ini cannot be used\n",
                 request.settings.AppPath.c_str(), request.settings.ProgramName.c_str());
    return kExitUsage;
  }
  const Settings& settings = request.settings;
  SetFontFolders(settings.AppPath, settings.TempPath);
  // A switch not given with --param reads as an empty string.
  request.options = ReadDrawOptions([&o](std::string_view name) {
    const auto it = o.params.find(LCase(name));
    return it == o.params.end() ? std::string() : it->second;
  });

  // The listings to draw: those named, or every one with a folder of brochure data.
  struct Listing {
    std::string label;
    int32_t xlid = 0;
  };
  std::vector<Listing> listings;
  // Counts listings that lead to no job as well as brochures not made; any count above 0 makes the
  // exit status kExitNotMade.
  size_t failed = 0;
  for (int32_t xlid : o.xlids) listings.push_back({IntText(xlid), xlid});
  for (const std::string& id : o.ids) {
    int32_t xlid = 0;
    bool catalog_read = true;
    try {
      request.NewCatalogSession();
      xlid = XlidFromPropId(request.catalog(), id, &catalog_read);
    } catch (const RunError& e) {
      std::fprintf(stderr, "flyermill: listing id %s: %d: %s\n", id.c_str(), e.number(),
                   e.description().c_str());
    }
    if (xlid <= 0) {
      std::fprintf(stderr,
                   catalog_read ? "not made: no listing has the id %s\n"
                                : "not made: the catalog could not be read for the id %s\n",
                   id.c_str());
      ++failed;
      // One bad id does not stop the others; it has already been counted.
      continue;
    }
    listings.push_back({"id " + id + " (" + IntText(xlid) + ")", xlid});
  }

  std::vector<BrochureJob> jobs;
  std::vector<std::string> labels;
  const auto add = [&](const Listing& listing, const std::string& brochure) {
    for (const char* name : {"01", "02"}) {
      // With layout "2", "02" passes and "01" is skipped; "both" lets the two through and gives
      // two jobs for each brochure.
      if (o.layout != "both" && "0" + o.layout != name) continue;
      jobs.push_back(
          {listing.xlid, brochure, FindLayout(name), o.pdf || settings.WritePdf, !o.out.empty()});
      // Pushed together with the job, so labels[i] describes jobs[i]; the callbacks below rely on
      // that.
      labels.push_back("listing " + listing.label + ", " + brochure + ", layout " + name);
    }
  };
  if (o.command == "render") {
    for (const Listing& listing : listings) add(listing, o.brochure);
  } else if (o.xlids.empty() && o.ids.empty()) {
    // Reached only when no listing was named. The test looks at the options rather than at
    // listings, so a run whose ids all failed draws nothing instead of the whole documents folder.
    for (const BrochureDataFile& file : FindBrochureDataFiles(settings.DocPath)) {
      add({IntText(file.xlid), file.xlid}, file.name);
    }
  } else {
    for (const Listing& listing : listings) {
      // An empty file name gives the path of the listing's folder itself.
      std::string folder = BrochureDataPath(settings.DocPath, ReadListingIdentity(request.catalog(), listing.xlid), "");
      const std::vector<std::string> names = DataFilesIn(folder);
      if (names.empty()) {
        std::fprintf(stderr, "not made: listing %s has no brochure data in %s\n",
                     listing.label.c_str(), folder.c_str());
        ++failed;
      }
      for (const std::string& name : names) add(listing, name);
    }
  }

  // Never more workers than brochures; one brochure is drawn in this process.
  const size_t at_once = std::min(o.at_once != 0 ? o.at_once : ProcessorsAvailable(),
                                  std::max<size_t>(jobs.size(), 1));
  // A steady clock, so a change of the system time cannot distort the duration. Looking up the
  // listings is not included.
  const auto started = std::chrono::steady_clock::now();
  size_t made = 0;
  size_t drawn = 0;
  int stopped_by = 0;
  {
    // Lives only in this block: its destructor clears the bar before the summary is printed.
    Progress progress(jobs.size(), request.log);
    JobHandlers handlers;
    // Hands its outcome back only through JobResult and leaves the counters alone, since with
    // several at a time it runs in worker processes whose changes to made or failed would not
    // reach this one.
    handlers.draw = [&](size_t i) {
      request.log.SetListing(IntText(jobs[i].xlid));
      request.NewCatalogSession();
      const BrochureMade result = RenderBrochure(request, jobs[i]);
      JobResult done{!result.brochure.empty(), result.brochure};
      // With --out, a brochure counts as made only if the small picture was also produced and
      // copied. Without it, a small picture is not wanted and is deleted.
      if (!o.out.empty()) {
        done.made =
            done.made && !result.thumbnail.empty() && DeliverThumbnail(result.thumbnail, o.out);
      } else if (!result.thumbnail.empty()) {
        ::unlink(result.thumbnail.c_str());
      }
      return done;
    };
    handlers.started = [&](size_t i) { progress.Start(labels[i]); };
    handlers.finished = [&](size_t i, const JobResult& done) {
      // Counts finished jobs of either outcome, so jobs.size() - drawn is what a stopped run left
      // undone.
      ++drawn;
      done.made ? ++made : ++failed;
      progress.Done(done.made, labels[i], done.file);
    };
    stopped_by = RunJobs(jobs.size(), at_once, handlers);
  }
  // Keeps later log lines from being credited to the last listing drawn.
  request.log.SetListing("");
  if (o.command == "render-all") {
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::string stopped;
    if (stopped_by != 0) {
      // sigabbrev_np gives the name without its prefix, "TERM" for SIGTERM, hence the "SIG" in the
      // text.
      stopped = ", " + std::to_string(jobs.size() - drawn) + " not drawn (stopped by SIG" +
                sigabbrev_np(stopped_by) + ")";
    }
    // Several at a time, a brochure's lines come when it is finished, not in the listings' order.
    const std::string how =
        at_once > 1 ? ", " + std::to_string(at_once) + " at a time (lines in the order finished)"
                    : "";
    // The total includes listings that never became jobs. With 10 jobs, one listing without data,
    // and a stop after 6 jobs of which 5 were made, it is 5 + 2 + 4 = 11.
    std::printf("render-all: %zu of %zu brochures made, %zu not made%s, in %.1f s%s\n", made,
                made + failed + (jobs.size() - drawn), failed, stopped.c_str(), seconds,
                how.c_str());
  }
  // Comes after the summary so that it is still printed, and before the return, which would give
  // kExitMade for a stopped run without failures.
  if (stopped_by != 0) EndBySignal(stopped_by);
  return failed == 0 ? kExitMade : kExitNotMade;
}

}  // namespace

bool StartedAsCgi(const std::function<const char*(const char*)>& getenv) {
  for (const char* name : {"GATEWAY_INTERFACE", "REQUEST_METHOD", "QUERY_STRING", "SERVER_SOFTWARE",
                           "SERVER_PROTOCOL"}) {
    // Presence alone counts: a variable set to an empty value, as QUERY_STRING may be, is enough.
    if (getenv(name) != nullptr) return true;
  }
  return false;
}

// Walks two folder levels and takes only names in their exact form. Without a property folder the
// result is empty.
std::vector<BrochureDataFile> FindBrochureDataFiles(const std::string& docPath) {
  std::vector<BrochureDataFile> files;
  std::error_code ec;
  const std::filesystem::path property = std::filesystem::path(docPath) / "property";
  for (const auto& group : std::filesystem::directory_iterator(property, ec)) {
    const std::string two = group.path().filename().string();
    if (!group.is_directory(ec)) continue;
    for (const auto& listing : std::filesystem::directory_iterator(group.path(), ec)) {
      const std::string key = listing.path().filename().string();
      // Key 98765 is accepted only as property/65/98765; the same folder under 66, or one named
      // "098765", is passed over.
      const std::optional<int32_t> xlid = ToInt32(NumericValue(key));
      // A listing's folder is its key under a folder named by the key's last two digits.
      if (!listing.is_directory(ec) || !xlid || *xlid <= 0 || IntText(*xlid) != key ||
          KeyGroupFolder(*xlid) != two) {
        continue;
      }
      for (const std::string& name : DataFilesIn(listing.path().string())) {
        files.push_back({*xlid, name});
      }
    }
  }
  // Compares keys as numbers, so 999 comes before 1001, which text order would reverse.
  std::sort(files.begin(), files.end(), [](const BrochureDataFile& a, const BrochureDataFile& b) {
    return a.xlid != b.xlid ? a.xlid < b.xlid : a.name < b.name;
  });
  return files;
}

int RunCommandLine(const std::vector<std::string>& args) {
  if (args.empty()) return UsageError("no command given");
  const std::string& command = args[0];
  if (command == "--help" || command == "-h" || command == "help") {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (command == "--fastcgi") {
    if (args.size() != 2 || args[1].empty()) return UsageError("--fastcgi takes one ADDRESS");
    return ServeFastCgi(args[1]);
  }
  if (command == "check") {
    if (args.size() != 1) return UsageError("check takes no options");
    return RunSiteCheck();
  }
  if (command == "--version") {
    std::printf("flyermill %s\n", FLYERMILL_VERSION);
    return 0;
  }
  if (command != "render" && command != "render-all") {
    return UsageError("unknown command: " + command);
  }
  Options o;
  // Must be set before ParseOptions, which checks it to decide which options are allowed.
  o.command = command;
  if (std::optional<std::string> error = ParseOptions(args, &o)) return UsageError(*error);
  std::string text;
  // Joins the arguments with blanks for the log; the shell's quoting is not restored.
  for (const std::string& a : args) text += (text.empty() ? "" : " ") + a;
  return Run(o, text);
}

}  // namespace fm

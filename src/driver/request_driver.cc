#include "driver/request_driver.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "base/files.h"
#include "base/numeric.h"
#include "base/run_error.h"
#include "base/text.h"
#include "cgi/request.h"
#include "cgi/response.h"
#include "config/error_log.h"
#include "config/settings.h"
#include "listing/identifiers.h"
#include "listing/web_address.h"
#include "render/layout.h"
#include "render/template_frame.h"
#include "surface/font.h"

namespace fm {

namespace {

// A listing named by its id that the catalog could not be asked about is not said to be missing.
std::string ListingForLog(const std::string& propId, int32_t xlid, bool catalogRead) {
  if (propId.empty()) return xlid > 0 ? IntText(xlid) : std::string();
  if (xlid > 0) return "id " + propId + " (" + IntText(xlid) + ")";
  return "id " + propId + (catalogRead ? " (not found)" : " (catalog could not be read)");
}

}  // namespace

int32_t XlidParam(const std::string& value) { return ToInt32(NumericValue(value)).value_or(0); }

std::string_view LayoutNameOfTemplate(const std::string& value) {
  return NumericValue(value) == 1.0 ? "01" : "02";
}

std::string WarningIconAddress(const Settings& settings) {
  return "http://www." + settings.SiteHost + "/img/icon-warning.gif";
}

BrochureMade RenderBrochure(RequestContext& request, const BrochureJob& job) {
  if (job.layout == nullptr) return {};
  DrawContext drawing = request.Drawing();
  TemplateFrame frame(*job.layout, drawing);
  frame.writePdf = job.pdf;
  frame.makeThumbnail = job.thumbnail;
  frame.drawTemplate(job.xlid, job.brochure);
  return {std::move(frame.ThumbnailPath), std::move(frame.BrochureFile)};
}

void ServeRequest(RequestContext& request) {
  request.log.SetRequestSource(CgiRequestForLog);
  if (!request.LoadSettings()) return;
  const Settings& settings = request.settings;
  SetFontFolders(settings.AppPath, settings.TempPath);
  // A worker's fonts are kept from earlier requests only while their files are unchanged.
  RefreshKeptFonts();
  // Under a provider the program does not know no catalog can be read: the request ends at once
  // with the warning picture (the settings line says why) rather than drawing an empty listing.
  if (!KnownDbProvider(settings.DbProvider)) {
    AnswerWith(settings, "");
    CgiEnd();
    return;
  }

  const std::string brochure = CgiParam("brochure");
  const std::string propId = CgiParam("id");
  int32_t xlid = XlidParam(CgiParam("xlid"));
  if (xlid == 0) {
    bool catalog_read = true;
    xlid = XlidFromPropId(request.catalog(), propId, &catalog_read);
    request.log.SetListing(ListingForLog(propId, xlid, catalog_read));
  } else {
    request.log.SetListing(IntText(xlid));
  }

  request.options = ReadDrawOptions([](std::string_view name) { return CgiParam(name); });
  const BrochureJob job{xlid, brochure, FindLayout(LayoutNameOfTemplate(CgiParam("template"))),
                        settings.WritePdf};
  AnswerWith(settings, RenderBrochure(request, job).thumbnail);
  CgiEnd();
}

void AnswerWith(const Settings& settings, const std::string& result) {
  if (!result.empty() && IsOrdinaryFile(result)) {
    CgiSendFile(result);
    // The answer stands either way; a picture left behind is worth a line for the operator.
    if (::unlink(result.c_str()) != 0) {
      LogError(kErrPathAccess,
               "Path/File access error (deleting " + result + "): " + std::strerror(errno));
    }
  } else {
    CgiRedirect(WarningIconAddress(settings));
  }
}

void Main() {
  // A web server that closes its end early must not end the run before the small picture is
  // deleted; the failed write is simply ignored.
  ::signal(SIGPIPE, SIG_IGN);
  SetLogPlace(ProgramFolder(), ProgramBaseName());
  RequestContext request;
  ServeRequest(request);
}

}  // namespace fm

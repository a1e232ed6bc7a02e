#include "driver/request_driver.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/files.h"
#include "base/numeric.h"
#include "base/run_error.h"
#include "base/text.h"
#include "cgi/request.h"
#include "cgi/response.h"
#include "config/error_log.h"
#include "config/settings.h"
#include "db/catalog_clock.h"
#include "listing/identifiers.h"
#include "listing/web_address.h"
#include "render/font.h"
#include "render/templates.h"

namespace fm {

namespace {

template <typename Layout>
std::string Render(int32_t xlid, const std::string& brochureName, const DrawOptions& options) {
  Layout layout;
  layout.options = options;
  layout.writePdf = Config().WritePdf;
  layout.drawTemplate(xlid, brochureName);
  return layout.ThumbnailPath;
}

}  // namespace

int32_t XlidParam(const std::string& value) { return ToInt32(NumericValue(value)).value_or(0); }

bool PicksLayout01(const std::string& value) { return NumericValue(value) == 1.0; }

std::string WarningIconAddress() {
  return "http://www." + Config().SiteHost + "/img/icon-warning.gif";
}

std::string RenderTemplate01(int32_t xlid, const std::string& brochureName,
                             const DrawOptions& options) {
  return Render<clsTemplate01>(xlid, brochureName, options);
}

std::string RenderTemplate02(int32_t xlid, const std::string& brochureName,
                             const DrawOptions& options) {
  return Render<clsTemplate02>(xlid, brochureName, options);
}

void ServeRequest() {
  // What a request finds out for itself starts afresh, as in a process of its own.
  ForgetWebRoot();
  if (!LoadSettings()) return;
  ResetCatalogClock();
  SetFontFolders(Config().AppPath, Config().TempPath);
  // A worker's fonts are kept from earlier requests only while their files are unchanged.
  RefreshKeptFonts();

  const std::string brochure = CgiParam("brochure");
  const std::string propId = CgiParam("id");
  int32_t xlid = XlidParam(CgiParam("xlid"));
  if (xlid == 0) xlid = XlidFromPropId(propId);

  const DrawOptions options = ReadDrawOptions([](std::string_view name) { return CgiParam(name); });
  AnswerWith(PicksLayout01(CgiParam("template")) ? RenderTemplate01(xlid, brochure, options)
                                                 : RenderTemplate02(xlid, brochure, options));
  CgiEnd();
}

void AnswerWith(const std::string& result) {
  if (!result.empty() && IsOrdinaryFile(result)) {
    CgiSendFile(result);
    // The answer stands either way; a picture left behind is worth a line for the operator.
    if (::unlink(result.c_str()) != 0) {
      LogError(kErrPathAccess,
               "Path/File access error (deleting " + result + "): " + std::strerror(errno));
    }
  } else {
    CgiRedirect(WarningIconAddress());
  }
}

void Main() {
  // A web server that closes its end early must not end the run before the small picture is
  // deleted; the failed write is simply ignored.
  ::signal(SIGPIPE, SIG_IGN);
  Config().AppPath = ProgramFolder();
  Config().ProgramName = ProgramBaseName();
  ServeRequest();
}

}  // namespace fm

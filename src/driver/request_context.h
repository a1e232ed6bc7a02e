// One request's state, made by the driver for each request and handed down in parts, so that the
// requests of a long-lived worker never share any of it by accident and a thread could hold one
// of its own: the settings as read for the request, the log context that the copies of its log
// lines name it by (src/config), its catalog session with the "db timeout" allowance (src/db),
// its web root search (src/listing) and its draw options, which with these make the drawing's
// context (src/render). A CGI process serves one request; a FastCGI worker makes one per
// request; the command line makes one per run and a fresh catalog session per brochure.
#pragma once

#include <optional>
#include <vector>

#include "config/error_log.h"
#include "config/settings.h"
#include "db/catalog_clock.h"
#include "listing/web_address.h"
#include "render/draw_context.h"
#include "render/draw_options.h"

namespace fm {

class RequestContext {
 public:
  // The settings start with the program's folder and name (the log place of the process); the
  // log context is bound to the calling thread until the context ends.
  RequestContext();
  RequestContext(const RequestContext&) = delete;
  RequestContext& operator=(const RequestContext&) = delete;

  // Reads the settings file into `settings` (LoadSettings) and starts the catalog session and
  // the web root search over what it gave; false when the file cannot be used.
  bool LoadSettings(std::vector<SettingsNote>* lines = nullptr);
  // A fresh catalog session (a full allowance) over the same settings.
  void NewCatalogSession();

  Settings settings;
  LogContext log;
  DrawOptions options;
  CatalogSession& catalog() { return *catalog_; }
  WebRootSearch& webRoot() { return web_root_; }
  // The drawing's part, valid while this context lives.
  DrawContext Drawing() { return DrawContext{settings, *catalog_, web_root_, options}; }

 private:
  LogContextBinding binding_{log};
  std::optional<CatalogSession> catalog_;
  WebRootSearch web_root_{""};
};

}  // namespace fm

/*
 * Fills a request's settings, then builds its catalog session and web root search from them.
 */
#include "driver/request_context.h"

namespace fm {

// A session is made here already because catalog() dereferences the optional unchecked.
RequestContext::RequestContext() {
  settings.AppPath = LogFolder();
  settings.ProgramName = LogProgramName();
  catalog_.emplace(settings);
}

// Session and search are rebuilt even when loading fails, from whatever `settings` then holds.
bool RequestContext::LoadSettings(std::vector<SettingsNote>* lines) {
  const bool loaded = fm::LoadSettings(settings, lines);
  NewCatalogSession();
  web_root_ = WebRootSearch(settings.WebRoot);
  return loaded;
}

void RequestContext::NewCatalogSession() { catalog_.emplace(settings); }

}  // namespace fm

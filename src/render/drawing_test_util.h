// Test support: the drawing context of a test's request. The test owns the settings and may
// change them at any time (the context reads them as they are when asked); Restart makes a fresh
// catalog session (a full allowance) and web root search over them, as a new request would.
#pragma once

#include <optional>

#include "config/settings.h"
#include "listing/web_address.h"
#include "render/draw_context.h"

namespace fm {

class TestDrawing {
 public:
  explicit TestDrawing(Settings& settings) : settings_(settings) { Restart(); }
  TestDrawing(const TestDrawing&) = delete;
  TestDrawing& operator=(const TestDrawing&) = delete;

  DrawContext& context() { return *context_; }
  DrawOptions& options() { return context_->options; }
  CatalogSession& catalog() { return *catalog_; }
  WebRootSearch& webRoot() { return *web_root_; }

  void Restart() {
    const DrawOptions options = context_ ? context_->options : DrawOptions{};
    context_.reset();
    catalog_.emplace(settings_);
    web_root_.emplace(settings_.WebRoot);
    context_.emplace(DrawContext{settings_, *catalog_, *web_root_, options});
  }

 private:
  Settings& settings_;
  std::optional<CatalogSession> catalog_;
  std::optional<WebRootSearch> web_root_;
  std::optional<DrawContext> context_;
};

}  // namespace fm

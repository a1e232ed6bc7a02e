// The two brochure layouts. Both have one body, a brochure drawn from its layout's table; the
// request driver creates one with the request's drawing context, calls drawTemplate once and reads
// ThumbnailPath.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "render/draw_context.h"

namespace fm {

class TemplateFrame;  // the shared drawing frame, defined with the panels
enum class Layout;

class BrochureLayout {
 public:
  ~BrochureLayout();
  BrochureLayout(const BrochureLayout&) = delete;
  BrochureLayout& operator=(const BrochureLayout&) = delete;

  bool makeThumbnail = true;
  bool writePdf = false;  // a US Letter PDF beside the full-size brochure (TemplateFrame::writePdf)
  std::string ThumbnailPath;
  std::string BrochureFile;  // the full-size brochure saved, or empty (TemplateFrame::BrochureFile)

  // Draws, saves the full-size brochure and the thumbnail. Never throws.
  void drawTemplate(int32_t xlid, const std::string& brochureName);

 protected:
  BrochureLayout(Layout layout, DrawContext& context);

 private:
  std::unique_ptr<TemplateFrame> frame_;
};

class clsTemplate01 : public BrochureLayout {
 public:
  explicit clsTemplate01(DrawContext& context);
};

class clsTemplate02 : public BrochureLayout {
 public:
  explicit clsTemplate02(DrawContext& context);
};

}  // namespace fm

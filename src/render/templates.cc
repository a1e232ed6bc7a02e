#include "render/templates.h"

#include "render/template_frame.h"

namespace fm {

namespace {

// Hands the caller's switches to the frame, draws, and reads the thumbnail path back.
template <typename T>
void DrawWithFrame(T& layout, TemplateFrame& frame, int32_t xlid, const std::string& name) {
  frame.options = layout.options;
  frame.makeThumbnail = layout.makeThumbnail;
  frame.ThumbnailPath = layout.ThumbnailPath;
  frame.drawTemplate(xlid, name);
  layout.ThumbnailPath = frame.ThumbnailPath;
}

}  // namespace

clsTemplate01::clsTemplate01() : frame_(std::make_unique<TemplateFrame>(Layout::k01)) {}
clsTemplate01::~clsTemplate01() = default;
void clsTemplate01::drawTemplate(int32_t xlid, const std::string& brochureName) {
  DrawWithFrame(*this, *frame_, xlid, brochureName);
}

clsTemplate02::clsTemplate02() : frame_(std::make_unique<TemplateFrame>(Layout::k02)) {}
clsTemplate02::~clsTemplate02() = default;
void clsTemplate02::drawTemplate(int32_t xlid, const std::string& brochureName) {
  DrawWithFrame(*this, *frame_, xlid, brochureName);
}

}  // namespace fm

#include "render/templates.h"

#include "render/template_frame.h"

namespace fm {

BrochureLayout::BrochureLayout(Layout layout, DrawContext& context)
    : frame_(std::make_unique<TemplateFrame>(layout, context)) {}
BrochureLayout::~BrochureLayout() = default;

// Hands the caller's switches to the frame, draws, and reads the paths of what it saved back.
void BrochureLayout::drawTemplate(int32_t xlid, const std::string& brochureName) {
  frame_->makeThumbnail = makeThumbnail;
  frame_->writePdf = writePdf;
  frame_->ThumbnailPath = ThumbnailPath;
  frame_->drawTemplate(xlid, brochureName);
  ThumbnailPath = frame_->ThumbnailPath;
  BrochureFile = frame_->BrochureFile;
}

clsTemplate01::clsTemplate01(DrawContext& context) : BrochureLayout(Layout::k01, context) {}
clsTemplate02::clsTemplate02(DrawContext& context) : BrochureLayout(Layout::k02, context) {}

}  // namespace fm

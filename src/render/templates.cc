#include "render/templates.h"

#include "render/template_frame.h"

namespace fm {

BrochureLayout::BrochureLayout(Layout layout) : frame_(std::make_unique<TemplateFrame>(layout)) {}
BrochureLayout::~BrochureLayout() = default;

// Hands the caller's options to the frame, draws, and reads the paths of what it saved back.
void BrochureLayout::drawTemplate(int32_t xlid, const std::string& brochureName) {
  frame_->options = options;
  frame_->makeThumbnail = makeThumbnail;
  frame_->writePdf = writePdf;
  frame_->ThumbnailPath = ThumbnailPath;
  frame_->drawTemplate(xlid, brochureName);
  ThumbnailPath = frame_->ThumbnailPath;
  BrochureFile = frame_->BrochureFile;
}

clsTemplate01::clsTemplate01() : BrochureLayout(Layout::k01) {}
clsTemplate02::clsTemplate02() : BrochureLayout(Layout::k02) {}

}  // namespace fm

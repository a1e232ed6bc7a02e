// The two brochure layouts. Both have the same public surface; the request driver creates one,
// sets its options, calls drawTemplate once and reads ThumbnailPath.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "render/draw_options.h"

namespace fm {

class TemplateFrame;  // the shared drawing frame, defined with the panels

class clsTemplate01 {
 public:
  clsTemplate01();
  ~clsTemplate01();
  clsTemplate01(const clsTemplate01&) = delete;
  clsTemplate01& operator=(const clsTemplate01&) = delete;

  DrawOptions options;
  bool makeThumbnail = true;
  std::string ThumbnailPath;

  // Draws, saves the full-size brochure and the thumbnail. Never throws.
  void drawTemplate(int32_t xlid, const std::string& brochureName);

 private:
  std::unique_ptr<TemplateFrame> frame_;
};

class clsTemplate02 {
 public:
  clsTemplate02();
  ~clsTemplate02();
  clsTemplate02(const clsTemplate02&) = delete;
  clsTemplate02& operator=(const clsTemplate02&) = delete;

  DrawOptions options;
  bool makeThumbnail = true;
  std::string ThumbnailPath;

  void drawTemplate(int32_t xlid, const std::string& brochureName);

 private:
  std::unique_ptr<TemplateFrame> frame_;
};

}  // namespace fm

#include "render/templates.h"

namespace fm {

class TemplateFrame {};

clsTemplate01::clsTemplate01() = default;
clsTemplate01::~clsTemplate01() = default;
// Drawing arrives with the brochure frame; until then no picture is written and the request
// driver answers with its warning redirect.
void clsTemplate01::drawTemplate(int32_t, const std::string&) {}

clsTemplate02::clsTemplate02() = default;
clsTemplate02::~clsTemplate02() = default;
void clsTemplate02::drawTemplate(int32_t, const std::string&) {}

}  // namespace fm

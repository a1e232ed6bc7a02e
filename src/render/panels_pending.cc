// Panels whose drawing has not landed yet draw nothing. Each panel's own file replaces its
// definition here.
#include "render/template_frame.h"

namespace fm {

void TemplateFrame::DrawFeatures(const std::vector<std::string>&) {}
void TemplateFrame::DrawListingFacts(int32_t) {}
void TemplateFrame::DrawNetworkInfo(int32_t) {}
void TemplateFrame::DrawContact(int32_t) {}
void TemplateFrame::DrawAddress(int32_t) {}
void TemplateFrame::DrawWebAddress(int32_t) {}
void TemplateFrame::DrawLogo(int32_t) {}
void TemplateFrame::DrawQrCode(int32_t) {}
void TemplateFrame::DrawPhotos(int32_t, const PhotoSlots&) {}
void TemplateFrame::DrawPhoto(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) {}
bool TemplateFrame::ShowAgentInfo() { return false; }
std::string TemplateFrame::ListingFieldValue(const std::string&) { return std::string(); }

}  // namespace fm

// Panels whose drawing has not landed yet draw nothing. Each panel's own file replaces its
// definition here.
#include "render/template_frame.h"

namespace fm {


}  // namespace fm

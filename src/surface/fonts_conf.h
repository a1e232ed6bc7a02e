// The font set-up built into the program: flyermill-fonts.conf (the aliases such as "Arial" and
// "Myriad Pro" to the faces that stand in for them), compiled in by the build so that there is
// nothing extra to install.
#pragma once

namespace fm {

extern const char kFlyermillFontsConf[];

}  // namespace fm

#include "driver/settings.h"

namespace fm {

Settings& Config() {
  static Settings settings;
  return settings;
}

}  // namespace fm

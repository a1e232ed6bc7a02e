#include "config/error_log.h"

#include "base/files.h"
#include "base/text.h"
#include "base/vbdate.h"
#include "config/settings.h"

namespace fm {

void LogError(int32_t number, std::string_view message) {
  const Settings& s = Config();
  std::string line = NowText() + "\t" + std::to_string(number) + ":\t" + OneLine(message) + "\r\n";
  AppendWhole(s.AppPath + s.ProgramName + ".err.log", line);
}

}  // namespace fm

#include "render/draw_options.h"

#include "base/numeric.h"
#include "base/text.h"

namespace fm {

bool DebugSwitchOn(const std::string& value) {
  return !value.empty() && (NumericValue(value) != 0 || ContainsNoCase(value, "True"));
}

DrawOptions ReadDrawOptions(const std::function<std::string(std::string_view)>& param) {
  DrawOptions options;
  options.debugMode = DebugSwitchOn(param("debug"));
  // Any value at all hides the network details, "0" and "false" included.
  options.supressNetworkInfo = !param("hide_net_info").empty();
  options.agentInfo = NumericValue(param("agentinfo")) > 0;
  options.clientInfo = NumericValue(param("clientinfo")) > 0;
  return options;
}

}  // namespace fm

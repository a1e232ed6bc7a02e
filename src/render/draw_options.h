// The switches of one request that change what a brochure shows. The request driver reads them
// once from the request's parameters and hands them to the layout; nothing below it reads the
// request.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace fm {

struct DrawOptions {
  bool debugMode = false;           // "debug": photo boxes outlined and numbered
  bool supressNetworkInfo = false;  // "hide_net_info", any value: no network block
  bool agentInfo = false;           // "agentinfo" above 0: layout 02 shows the agent's contact
  bool clientInfo = false;          // "clientinfo" above 0: the seller's, unless agentInfo
};

// True when "debug" turns debugging on: not empty, and non-zero or containing "True" in any case.
bool DebugSwitchOn(const std::string& value);

// The options of a request whose parameter values `param` gives (empty when absent).
DrawOptions ReadDrawOptions(const std::function<std::string(std::string_view)>& param);

}  // namespace fm

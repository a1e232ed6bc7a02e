// The error log next to the program: one line per call, "date TAB number : TAB message CR LF".
#pragma once

#include <cstdint>
#include <string_view>

namespace fm {

// Appends one line to Config().AppPath + ProgramName + ".err.log". CR and LF inside the message
// are written as "\r" and "\n", so one call is always one line. A log that cannot be written
// never stops the run.
void LogError(int32_t number, std::string_view message);

}  // namespace fm

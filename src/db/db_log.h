// The catalog's diagnostic log: LogFolder() + LogProgramName() + ".log", one line per call,
// "date TAB process id TAB message CR LF", apart from the error log.
#pragma once

#include <string>
#include <string_view>

namespace fm {

// Appends one line (one write on a file opened for appending, so lines of parallel runs never
// interleave). When that fails, the line goes to LogFolder() + "wwwroot/vivezuve/" +
// LogProgramName() +
// ".log" (the file is created there, not the folder), with the date taken anew; when that fails
// too, the line is lost. Never fails to its caller. CR and LF inside the message are written as
// "\r" and "\n", so that a message cannot forge a line of its own. The line is copied to
// standard error with the catalog it is about (MirrorLogLine).
void LogDbError(std::string_view message);

// The two files LogDbError writes, in the log place of the process (SetLogPlace).
std::string DbLogFile();
std::string DbLogFallbackFile();

}  // namespace fm

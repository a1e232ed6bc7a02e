// Runs an outside program and waits until it ends or a time limit passes (module basShellAndWait).
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace fm {

// Starts `program` with `args` (no shell: each argument reaches the program as written) and polls
// it every 50 milliseconds until it has ended or `time_limit_seconds` have passed on a monotonic
// clock. A limit of 0 waits for as long as the program runs; a negative limit returns after the
// first poll. The program gets /dev/null as standard input, output and error and no other open
// descriptor, so it can never hold the CGI output open. When the limit ends the wait, the program
// is left running. Nothing is reported back: callers judge the outcome by the files they find.
// Throws RunError 53 when the program file does not exist and 75 when it cannot be started.
void ShellAndWait(const std::string& program, const std::vector<std::string>& args,
                  int32_t time_limit_seconds);

}  // namespace fm

// Starting another program: an argument vector handed straight to the system, never a shell.
#pragma once

#include <string>
#include <vector>

namespace platform {

// Runs arguments[0] (looked up on PATH when it holds no "/") with the given arguments and waits
// for it. Its exit code; -1 when it could not be started or did not end normally. The program's
// standard output and error go to /dev/null unless keepOutput.
int RunProgram(const std::vector<std::string>& arguments, bool keepOutput = false);

// True when a program of that name can be found on PATH.
bool HasProgram(const std::string& name);

} // namespace platform

// The list of the helpers that helpers_probe.cpp writes down and
// helpers_end_e2e_test.cpp reads back.
#pragma once

#include <filesystem>
#include <string>
#include <sys/types.h>

namespace kestrove::testing {

// Each process below `top` as "PID START PARENT COMMAND LINE": its start
// time tells it from a later process with the same id.
std::string processes_below(pid_t top);

// Puts `list` in place whole: the launcher's process id on the first line,
// then the processes below `top`.
void write_helpers_list(const std::filesystem::path& list, pid_t launcher, pid_t top);

}  // namespace kestrove::testing

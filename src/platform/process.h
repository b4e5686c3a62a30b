// Processes: the list of running ones, ending one, starting programs.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrove::platform {

struct ProcessInfo {
    std::uint32_t pid = 0;
    std::string exe_name;  // the executable's file name with its extension, as the system has it
};

// A snapshot of every process; empty when it cannot be taken.
std::vector<ProcessInfo> list_processes();

// Ends the process with exit code 0 (here: SIGKILL) after checking through
// its handle that it still runs `exe_name`, so a reused id is never hit.
bool terminate_process(std::uint32_t pid, std::string_view exe_name);

struct SpawnOptions {
    bool without_console = false;
    std::optional<std::filesystem::path> working_dir;
};

// Starts the program with these arguments (never through a shell) and does
// not wait; the error is the system's text.
std::expected<void, std::string> spawn_detached(const std::filesystem::path& program,
                                                const std::vector<std::string>& arguments,
                                                const SpawnOptions& options = {});

// ShellExecuteExW "runas" + wait + exit code. Here: an ordinary process with
// the parameters as the Windows program would receive them.
std::expected<std::uint32_t, std::string> run_elevated_and_wait(const std::filesystem::path& program,
                                                                std::string_view parameters, bool hidden);

// ShellExecuteW "open" with a normal window; the result is ignored.
void shell_open(std::string_view target);

}  // namespace kestrove::platform

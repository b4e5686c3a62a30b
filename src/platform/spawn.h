// Starting programs with posix_spawn: an argument vector, never a shell,
// only the standard descriptors inherited.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kestrove::platform {

struct SpawnRequest {
    std::string program;              // a path, or a bare name looked up in PATH
    bool search_path = false;
    std::vector<std::string> arguments;  // without argv[0], which is `program`
    bool quiet = false;               // standard input and output on /dev/null
    bool new_session = false;         // not ended with the launcher's terminal
    std::optional<std::filesystem::path> working_dir;
    int stdout_fd = -1;               // becomes the child's standard output
};

// The child's process id, or the system's error number.
[[nodiscard]] std::expected<int, int> spawn_process(const SpawnRequest& request);

// Waits for a child started by spawn_process; its exit code, or why there is
// none (ended by a signal, or it cannot be waited for).
[[nodiscard]] std::expected<int, std::string> wait_for_exit_code(int pid);

// Hands the child to the reaper thread, which collects its exit status so
// that no zombie is left behind.
void reap_in_background(int pid);

}  // namespace kestrove::platform

// A real process started and owned by a test: started with posix_spawn,
// watched through a pidfd, killed and reaped when the fixture goes.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrove::testing {

class ChildProcess {
public:
    // argv[0] is the program's path as given.
    ChildProcess(const std::filesystem::path& program, const std::vector<std::string>& arguments);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    std::uint32_t pid() const { return static_cast<std::uint32_t>(pid_); }

    // Waits up to `timeout` for the end and reaps the process.
    // True when it ended within the time.
    bool wait_for_end(std::chrono::milliseconds timeout = std::chrono::seconds(10));
    bool ended() const { return reaped_; }
    // Valid once ended: the signal that killed it, or 0 for a normal exit.
    int end_signal() const { return end_signal_; }
    int exit_code() const { return exit_code_; }

private:
    int pid_ = -1;
    int pidfd_ = -1;
    bool reaped_ = false;
    int end_signal_ = 0;
    int exit_code_ = 0;
};

// Copies `source` (by default /bin/sleep) to `dir`/`name`, executable.
std::filesystem::path copy_program(const std::filesystem::path& dir, std::string_view name,
                                   const std::filesystem::path& source = "/bin/sleep");

// Writes an executable /bin/sh script.
std::filesystem::path write_script(const std::filesystem::path& path, std::string_view body);

// Polls `condition` every few milliseconds until it holds or `timeout` passes.
bool wait_until(const std::function<bool()>& condition, std::chrono::milliseconds timeout = std::chrono::seconds(10));

}  // namespace kestrove::testing

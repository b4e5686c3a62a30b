// A real program started and owned by a test: started with posix_spawn,
// watched through a pidfd, killed and reaped when the fixture goes; unlike
// ChildProcess it reports the signal that ended the program.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/process.h"

namespace kestrove::testing {

class SpawnedProgram {
public:
    // argv[0] is the program's path as given.
    SpawnedProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments);
    ~SpawnedProgram();
    SpawnedProgram(const SpawnedProgram&) = delete;
    SpawnedProgram& operator=(const SpawnedProgram&) = delete;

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

// A program of the machine's, such as a player's own TeamSpeak, running beside
// the test: it is not below the test process (the shell that starts it ends
// at once, and the guardian adopts it), so code confined to own_processes()
// must leave it alone, while the session's scope of this case still sees it.
// Waits until it runs under its name; ended by the destructor, else with the
// case. Needs a test process that is no subreaper itself.
class MachineProgram {
public:
    MachineProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments);
    ~MachineProgram();
    MachineProgram(const MachineProgram&) = delete;
    MachineProgram& operator=(const MachineProgram&) = delete;

    std::uint32_t pid() const { return pid_; }
    // It has not ended.
    bool running() const;

private:
    std::uint32_t pid_ = 0;
    int pidfd_ = -1;
};

// What this test process started, and what those started in turn: the scope
// a test hands to process control, so that it ends only its own.
platform::ProcessScope own_processes();

// Copies `source` (by default /bin/sleep) to `dir`/`name`, executable.
std::filesystem::path copy_program(const std::filesystem::path& dir, std::string_view name,
                                   const std::filesystem::path& source = "/bin/sleep");

// Writes an executable /bin/sh script.
std::filesystem::path write_script(const std::filesystem::path& path, std::string_view body);

}  // namespace kestrove::testing

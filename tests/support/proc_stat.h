// What /proc/PID/stat tells of a process the tests started.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace kestrove::testing {

struct ProcStat {
    char state = 0;  // 'Z' for a zombie
    pid_t parent = 0;
    // In clock ticks since boot: tells the process from a later one with the same id.
    std::string start_time;
};

// Nothing once the process has gone (or was never there).
std::optional<ProcStat> read_proc_stat(pid_t pid);

// The processes whose parent is `parent` now.
std::vector<pid_t> children_of(pid_t parent);

// None of them runs: each has ended, whether reaped yet or not.
bool children_ended(pid_t parent);

// Runs `body` on a detached thread of its own and waits until that thread is
// blocked in pause(), as /proc/self/task/TID/syscall tells (one that sleeps
// on a lock is not): whether it was within `timeout`.
bool runs_until_it_pauses(std::function<void()> body, std::chrono::milliseconds timeout);

}  // namespace kestrove::testing

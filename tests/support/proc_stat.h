// What /proc tells of the processes and threads a test started: a process's
// state and parent, its children, and a thread waiting in pause().
#pragma once

#include <array>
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

// A system call that a thread is blocked in, as /proc/self/task/TID/syscall
// shows it.
struct BlockedCall {
    long number = -1;
    std::array<unsigned long, 6> arguments{};
};

// Nothing while that thread of this process is in no system call (it runs),
// or once it has gone.
std::optional<BlockedCall> blocked_call(pid_t thread);

// Whether the call is pause(). Where the architecture has no pause system
// call (arm64), glibc's pause() is a ppoll with nothing to watch, no time-out
// and no signal mask; that call counts as pause() on every architecture.
bool is_pause(const BlockedCall& call);

// Runs `body` on a detached thread of its own and waits until that thread is
// blocked in pause(), as /proc/self/task/TID/syscall tells (one that sleeps
// on a lock is not): whether it was within `timeout`.
bool runs_until_it_pauses(std::function<void()> body, std::chrono::milliseconds timeout);

}  // namespace kestrove::testing

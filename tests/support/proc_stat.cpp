/*
 * Parses /proc/PID/stat for a process's state, parent and start time, scans /proc for a parent's
 * children, and reads /proc/self/task/TID/syscall for the call a thread of this process is blocked
 * in. runs_until_it_pauses joins the last two: it starts a thread and polls its syscall file until
 * is_pause accepts the call.
 */
#include "proc_stat.h"

#include <atomic>
#include <charconv>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "process_runner.h"

namespace kestrove::testing {

std::optional<ProcStat> read_proc_stat(pid_t pid)
{
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    if (!std::getline(file, text)) return std::nullopt;
    // "PID (NAME) STATE PPID ...": the name may hold anything, even ") ".
    const auto name_end = text.rfind(')');
    if (name_end == std::string::npos) return std::nullopt;
    std::istringstream fields(text.substr(name_end + 1));
    // Fields after the name, counted from 0: the state is 0, the parent 1 and the start time 19,
    // which is the stat line's 22nd field; fewer than 20 fields gives nothing.
    const std::vector<std::string> after_name{std::istream_iterator<std::string>(fields), {}};
    if (after_name.size() < 20) return std::nullopt;
    return ProcStat{after_name[0][0], static_cast<pid_t>(std::stol(after_name[1])), after_name[19]};
}

std::vector<pid_t> children_of(pid_t parent)
{
    std::vector<pid_t> children;
    DIR* proc = ::opendir("/proc");
    if (proc == nullptr) return children;
    while (const dirent* entry = ::readdir(proc)) {
        char* end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        // Skips entries that are not wholly a number, such as self.
        if (end == entry->d_name || *end != '\0') continue;
        // A process that is gone between readdir and this read gives no stat and is skipped.
        if (const auto stat = read_proc_stat(static_cast<pid_t>(pid)); stat && stat->parent == parent)
            children.push_back(static_cast<pid_t>(pid));
    }
    ::closedir(proc);
    return children;
}

bool children_ended(pid_t parent)
{
    for (const pid_t child : children_of(parent)) {
        const auto stat = read_proc_stat(child);
        // 'X' marks a dead process; a child that has already left /proc is counted as ended too.
        if (stat && stat->state != 'Z' && stat->state != 'X') return false;
    }
    return true;
}

std::optional<BlockedCall> blocked_call(pid_t thread)
{
    // "NR ARG1 ... ARG6 SP PC" while blocked in a system call, in hexadecimal
    // after the number; "running" or "-1 SP PC" otherwise.
    std::ifstream file("/proc/self/task/" + std::to_string(thread) + "/syscall");
    BlockedCall call;
    // The word "running" does not parse as a number and -1 is negative, so both give nothing.
    if (!(file >> call.number) || call.number < 0) return std::nullopt;
    for (unsigned long& argument : call.arguments) {
        std::string text;
        // Each of the six arguments must be 0x followed by hex digits up to the end of the word,
        // or nothing is returned.
        if (!(file >> text) || !text.starts_with("0x")) return std::nullopt;
        const auto [end, error] = std::from_chars(text.data() + 2, text.data() + text.size(), argument, 16);
        if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    }
    return call;
}

bool is_pause(const BlockedCall& call)
{
#ifdef SYS_pause
    if (call.number == SYS_pause) return true;
#endif
    // Nothing to watch, no time-out, no mask; the mask's size is whatever the
    // register held.
    const auto& [descriptors, count, time_out, mask, mask_size, unused] = call.arguments;
    return call.number == SYS_ppoll && descriptors == 0 && count == 0 && time_out == 0 && mask == 0;
}

bool runs_until_it_pauses(std::function<void()> body, std::chrono::milliseconds timeout)
{
    // Shared, as the thread may outlive this wait.
    const auto thread = std::make_shared<std::atomic<pid_t>>(0);
    std::thread([thread, body = std::move(body)] {
        *thread = ::gettid();
        body();
    }).detach();
    return eventually(
        [&] {
            // Zero until the thread has stored its id.
            if (thread->load() == 0) return false;
            const auto call = blocked_call(thread->load());
            return call && is_pause(*call);
        },
        timeout);
}

}  // namespace kestrove::testing

#include "installer/process_control.h"

#include <thread>

#include "log/log.h"
#include "platform/process.h"
#include "text/unicode.h"

namespace kestrove {
namespace {

enum class Match { exact, contains, starts_with };

bool matches(std::string_view name, std::string_view target, Match match)
{
    switch (match) {
    case Match::exact: return name == target;
    case Match::contains: return name.find(target) != std::string_view::npos;
    case Match::starts_with: return name.starts_with(target);
    }
    return false;
}

// One walk of the process list; `target` is already lower-cased. An empty
// target would match every process: it matches none, so a caller's empty
// text can never end the whole session.
std::vector<ProcessEntry> collect(std::string_view target, Match match)
{
    std::vector<ProcessEntry> found;
    if (target.empty()) return found;
    for (auto& process : platform::list_processes()) {
        std::string name = to_lower_full(process.exe_name);
        if (matches(name, target, match)) found.push_back({std::move(name), process.pid, std::move(process.exe_name)});
    }
    return found;
}

bool any_match(std::string_view target, Match match)
{
    for (const auto& process : platform::list_processes())
        if (matches(to_lower_full(process.exe_name), target, match)) return true;
    return false;
}

std::string ended_line(const ProcessEntry& entry)
{
    return "Processo '" + entry.name + "' (PID " + std::to_string(entry.pid) + ") terminado";
}

}  // namespace

bool is_process_running(std::string_view name) { return any_match(to_lower_full(name) + ".exe", Match::exact); }

bool any_process_starts_with(std::string_view prefix) { return any_match(to_lower_full(prefix), Match::starts_with); }

bool terminate_pid(std::uint32_t pid, std::string_view exe_name) { return platform::terminate_process(pid, exe_name); }

std::uint32_t kill_processes_containing(std::string_view needle)
{
    std::uint32_t count = 0;
    for (const auto& entry : collect(to_lower_full(needle), Match::contains)) {
        if (!terminate_pid(entry.pid, entry.exe_name)) continue;
        log_line(ended_line(entry) + " (contém '" + std::string(needle) + "').");
        ++count;
    }
    return count;
}

void kill_processes_with_prefix(std::string_view prefix)
{
    for (const auto& entry : collect(to_lower_full(prefix), Match::starts_with))
        if (terminate_pid(entry.pid, entry.exe_name)) log_line(ended_line(entry) + ".");
}

void close_teamspeak(std::chrono::milliseconds pause)
{
    for (std::string_view name : {"ts3client_win64", "ts3client_win32"}) {
        if (!is_process_running(name)) continue;
        log_line("Fechando '" + std::string(name) + "'...");
        const std::string target = to_lower_full(name) + ".exe";
        for (const auto& entry : collect(target, Match::exact))
            if (terminate_pid(entry.pid, entry.exe_name)) log_line(ended_line(entry) + ".");
        // Gives the ended clients time to let go of their files.
        std::this_thread::sleep_for(pause);
    }
}

}  // namespace kestrove

/*
 * Finds and ends processes by their lower-cased executable name. Each walk lower-cases each
 * process name once, with an ASCII fast path, and compares it with targets that were lower-cased
 * beforehand, using one of three match kinds. The kill functions first collect matches into
 * ProcessEntry lists and then end each one through terminate_pid, logging only those it reports
 * ended. The checking functions stop the walk at the first match. The combined kill fills two
 * searches from a single walk of a scanner the caller keeps.
 */
#include "installer/process_control.h"

#include <algorithm>
#include <array>
#include <span>
#include <thread>

#include "log/log.h"
#include "platform/process.h"
#include "text/ascii.h"
#include "text/unicode.h"

namespace kestrove {
namespace {

enum class Match { exact, contains, starts_with };

// Every kind compares bytes exactly; case is handled by lowering both sides beforehand.
bool matches(std::string_view name, std::string_view target, Match match)
{
    switch (match) {
    case Match::exact: return name == target;
    case Match::contains: return name.find(target) != std::string_view::npos;
    case Match::starts_with: return name.starts_with(target);
    }
    return false;
}

// A name lower-cased as every comparison sees it (to_lower_full), into
// `storage`. An ASCII name, nearly every one, needs no Unicode tables: its
// full lower case is its ASCII lower case.
std::string_view lowered(std::string_view name, std::string& storage)
{
    // Any byte at or above 0x80 sends the whole name through to_lower_full.
    if (std::ranges::all_of(name, [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        storage.assign(name);
        for (char& c : storage) c = ascii_lower(c);
    } else {
        storage = to_lower_full(name);
    }
    // The view points into `storage`, so it is valid only until the next call that reuses the same
    // storage.
    return storage;
}

// What one walk of the process list looks for; `target` is already
// lower-cased. An empty target would match every process: it matches none,
// so a caller's empty text can never end the whole session.
struct Search {
    // A view: the lower-cased text it refers to must outlive the search.
    std::string_view target;
    Match match;
    std::vector<ProcessEntry> found;
};

void collect(std::span<Search> searches, platform::ProcessScanner& scanner)
{
    std::string lower;
    // `lower` is reused for each process, so every match copies the name into its entry before the
    // next process overwrites it. Returning true keeps the walk going.
    scanner.for_each([&](std::uint32_t pid, std::string_view exe_name) {
        const std::string_view name = lowered(exe_name, lower);
        for (Search& search : searches)
            if (!search.target.empty() && matches(name, search.target, search.match))
                search.found.push_back({std::string(name), pid, std::string(exe_name)});
        return true;
    });
}

std::vector<ProcessEntry> collect(std::string_view target, Match match, const platform::ProcessScope& processes)
{
    Search search{target, match, {}};
    // A scanner made for this single walk only.
    platform::ProcessScanner once(processes, 0);
    collect(std::span(&search, 1), once);
    return std::move(search.found);
}

bool any_match(std::string_view target, Match match, const platform::ProcessScope& processes)
{
    bool found = false;
    std::string lower;
    platform::for_each_process(
        [&](std::uint32_t, std::string_view exe_name) {
            // Each process overwrites `found`, but the walk stops at the first match, so the last
            // value written is the answer.
            found = matches(lowered(exe_name, lower), target, match);
            return !found;
        },
        processes);
    return found;
}

std::string ended_line(const ProcessEntry& entry)
{
    return "Processo '" + entry.name + "' (PID " + std::to_string(entry.pid) + ") terminado";
}

// Counts only the processes terminate_pid reports as ended. The log shows the caller's needle as
// given, not lower-cased.
std::uint32_t end_containing(const std::vector<ProcessEntry>& entries, std::string_view needle)
{
    std::uint32_t count = 0;
    for (const auto& entry : entries) {
        if (!terminate_pid(entry.pid, entry.exe_name)) continue;
        log_line(ended_line(entry) + " (contém '" + std::string(needle) + "').");
        ++count;
    }
    return count;
}

void end_listed(const std::vector<ProcessEntry>& entries)
{
    for (const auto& entry : entries)
        if (terminate_pid(entry.pid, entry.exe_name)) log_line(ended_line(entry) + ".");
}

}  // namespace

bool is_process_running(std::string_view name, const platform::ProcessScope& processes)
{
    // For example, "ts3client_win64" becomes "ts3client_win64.exe" and must equal the whole
    // lower-cased name.
    return any_match(to_lower_full(name) + ".exe", Match::exact, processes);
}

bool any_process_starts_with(std::string_view prefix, const platform::ProcessScope& processes)
{
    return any_match(to_lower_full(prefix), Match::starts_with, processes);
}

bool terminate_pid(std::uint32_t pid, std::string_view exe_name) { return platform::terminate_process(pid, exe_name); }

std::uint32_t kill_processes_containing(std::string_view needle, const platform::ProcessScope& processes)
{
    return end_containing(collect(to_lower_full(needle), Match::contains, processes), needle);
}

void kill_processes_with_prefix(std::string_view prefix, const platform::ProcessScope& processes)
{
    end_listed(collect(to_lower_full(prefix), Match::starts_with, processes));
}

void kill_processes_containing_or_prefixed(std::string_view needle, std::string_view prefix,
                                           platform::ProcessScanner& scanner)
{
    const std::string lower_needle = to_lower_full(needle);
    const std::string lower_prefix = to_lower_full(prefix);
    // Both searches are filled in the same pass over the process list.
    std::array<Search, 2> searches{{{lower_needle, Match::contains, {}}, {lower_prefix, Match::starts_with, {}}}};
    collect(searches, scanner);
    end_containing(searches[0].found, needle);
    // What the first search ended is not ended a second time.
    std::erase_if(searches[1].found, [&](const ProcessEntry& entry) {
        // Removal is by PID and covers every entry the first search found, whether or not ending
        // it succeeded.
        return std::ranges::any_of(searches[0].found, [&](const ProcessEntry& ended) { return ended.pid == entry.pid; });
    });
    end_listed(searches[1].found);
}

void close_teamspeak(std::chrono::milliseconds pause, const platform::ProcessScope& processes)
{
    // Each name is first checked with a stopping walk. Only a running one gets a full collecting
    // walk and the pause.
    for (std::string_view name : {"ts3client_win64", "ts3client_win32"}) {
        if (!is_process_running(name, processes)) continue;
        log_line("Fechando '" + std::string(name) + "'...");
        const std::string target = to_lower_full(name) + ".exe";
        end_listed(collect(target, Match::exact, processes));
        // Gives the ended clients time to let go of their files.
        std::this_thread::sleep_for(pause);
    }
}

}  // namespace kestrove

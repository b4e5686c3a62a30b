// Finding and ending other programs' processes by their executable's name.
// Names compare lower-cased, on the whole file name with its extension.
// Every walk sees the processes of its scope: the session's unless told
// otherwise (platform::ProcessScope).
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/process.h"

namespace kestrove {

struct ProcessEntry {
    std::string name;      // the executable's name, lower-cased
    std::uint32_t pid = 0;
    std::string exe_name;  // the name as the system has it, checked again before ending it
};

// True when a process's executable is `name` + ".exe".
bool is_process_running(std::string_view name,
                        const platform::ProcessScope& processes = platform::ProcessScope::session());
bool any_process_starts_with(std::string_view prefix,
                             const platform::ProcessScope& processes = platform::ProcessScope::session());

// Ends every matching process; logs and counts each one really ended.
std::uint32_t kill_processes_containing(std::string_view needle,
                                        const platform::ProcessScope& processes = platform::ProcessScope::session());
void kill_processes_with_prefix(std::string_view prefix,
                                const platform::ProcessScope& processes = platform::ProcessScope::session());

// Both from one walk of the process list (the Overwolf watcher's pass, with
// the scanner it keeps from pass to pass): first those containing `needle`,
// then the others starting with `prefix`, each with its log line as above.
void kill_processes_containing_or_prefixed(std::string_view needle, std::string_view prefix,
                                           platform::ProcessScanner& scanner);

// Ends the process when it still runs the executable listed for it.
bool terminate_pid(std::uint32_t pid, std::string_view exe_name);

// The pause after each TeamSpeak 3 client name found: the ended clients
// need it to let go of their files.
inline constexpr std::chrono::milliseconds close_teamspeak_pause{800};

// Ends running TeamSpeak 3 clients, pausing after each client name found.
void close_teamspeak(std::chrono::milliseconds pause = close_teamspeak_pause,
                     const platform::ProcessScope& processes = platform::ProcessScope::session());

}  // namespace kestrove

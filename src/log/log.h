// The process-wide log: logs/launcher.log in the app folder, one UTC-stamped
// line per message. Logging never fails visibly; lost lines are just lost.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace kestrove {

// Creates the logs folder, rotates launcher.log past 1 MiB and opens it for
// appending, both under a lock on logs/rotation.lock that other launchers
// take too. Called once at start-up.
void init_log(const std::filesystem::path& app_dir);

// Appends one line; callable from any thread, also while no file is open.
void log_line(std::string_view message);

// Appends the run's closing line. The process ends with it, so what threads
// still running would log afterwards is dropped, until init_log opens the
// log again: "Launcher encerrado." stays the last line of a run even when
// a start-up job fails just as the window closes.
void log_closing_line(std::string_view message);

// "YYYY-MM-DD hh:mm:ss" for whole seconds since 1970 (negative counts as 0).
std::string format_log_timestamp(std::int64_t seconds_since_epoch);

inline constexpr std::uintmax_t log_rotation_threshold = 1'048'576;

}  // namespace kestrove

// Pre-filled TeamSpeak 3 client settings: six rows written once per user
// into the client's settings.db, then a marker so they are never written again.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <string>

#include "records/config.h"
#include "installer/process_control.h"
#include "installer/progress_sink.h"

namespace kestrove {

struct SettingsRow {
    std::string table;
    std::string key;
    std::string value;
};

// True when the marker exists (as a file or a folder).
bool is_ts3_preconfig_done();

struct SettingsOptions {
    // How long a locked settings.db is retried.
    std::chrono::milliseconds busy_timeout{5000};
    std::chrono::milliseconds close_pause = close_teamspeak_pause;
    platform::ProcessScope processes = platform::ProcessScope::session();
};

[[nodiscard]] std::expected<void, std::string> preconfigure_teamspeak(const LauncherConfig& config,
                                                                      const ProgressSink& progress,
                                                                      const SettingsOptions& options = {});

// Whole seconds since 1970 (0 for a clock set earlier).
std::int64_t settings_timestamp(std::chrono::system_clock::time_point now);

}  // namespace kestrove

// The steps of the voice-chat install, and the options its tests turn: the
// download, the pauses of the Overwolf loops and of the TeamSpeak close, the
// bound of the removal loop, the settings step's wait for its database and
// the failures of the shortcut's COM steps.
#pragma once

#include <atomic>
#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "installer/zip/zip_archive.h"
#include "records/config.h"
#include "installer/process_control.h"
#include "installer/progress_sink.h"
#include "installer/ts3_settings.h"
#include "platform/shell_link.h"

namespace kestrove {

using DownloadFunction = std::function<std::expected<void, std::string>(
    std::string_view url, const std::filesystem::path& destination, std::string_view expected_sha256,
    std::string_view label, const ProgressSink& progress)>;

struct VoiceInstallOptions {
    DownloadFunction download;  // download_file when empty
    std::chrono::milliseconds watcher_pause{300};
    std::chrono::milliseconds removal_pause{200};
    // When set, runs between two removal passes instead of the pause: a test
    // awaits its installer copy coming back there.
    std::function<void()> between_removal_passes;
    // Passes of the removal loop after the installer before the install goes on
    // anyway: an Overwolf installer that cannot be ended must not hang it.
    unsigned removal_pass_limit = 150;
    std::chrono::milliseconds close_pause = close_teamspeak_pause;
    std::chrono::milliseconds settings_busy_timeout = SettingsOptions{}.busy_timeout;
    // What the shortcut's COM steps fail with: a test's way to the failures
    // that Windows can give and this platform does not.
    platform::ComFaults shortcut_faults;

    // The download through the seam: download_file unless a test set one.
    [[nodiscard]] std::expected<void, std::string> fetch(const PackageInfo& package,
                                                         const std::filesystem::path& destination,
                                                         std::string_view label, const ProgressSink& progress) const;
};

[[nodiscard]] std::expected<void, std::string> run_voice_chat_install(SharedConfig config, const ProgressSink& progress,
                                                                      const VoiceInstallOptions& options);

[[nodiscard]] std::expected<void, std::string> install_teamspeak(const LauncherConfig& config,
                                                                 const ProgressSink& progress,
                                                                 const VoiceInstallOptions& options = {});
void remove_overwolf_installers(const ProgressSink& progress, const VoiceInstallOptions& options = {});
[[nodiscard]] std::expected<void, std::string> create_desktop_shortcut(const std::filesystem::path& target,
                                                                       std::string_view name,
                                                                       const platform::ComFaults& faults = {});

// The watcher thread's body: Overwolf processes are ended until the flag is set.
void watch_overwolf(std::shared_ptr<const std::atomic<bool>> stop, std::chrono::milliseconds pause);

[[nodiscard]] std::expected<void, std::string> install_saltychat(const LauncherConfig& config,
                                                                 const ProgressSink& progress,
                                                                 const VoiceInstallOptions& options = {});

// Writes the archive's entries under "plugins/" into `base`'s plugins folder.
[[nodiscard]] std::expected<void, std::string> extract_plugin_package(const zip::Archive& package,
                                                                      const std::filesystem::path& base);

}  // namespace kestrove

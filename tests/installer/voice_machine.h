// A temporary machine for the voice-chat install tests: profile folders,
// program files, desktop and temp folder under one TempDir, an empty
// registry, the launcher's log and a recording event loop, a download seam
// that hands out prepared files, and the test's own processes as the only
// ones the install looks through.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "env_override.h"
#include "installer/download.h"
#include "installer/process_control.h"
#include "installer/voice_install_steps.h"
#include "log_capture.h"
#include "progress_recorder.h"
#include "spawned_program.h"
#include "temp_dir.h"

namespace kestrove::testing {

class VoiceMachine {
public:
    VoiceMachine()
    {
        env.set("APPDATA", (root / "Roaming").string())
            .set("LOCALAPPDATA", (root / "Local").string())
            .set("USERPROFILE", (root / "home").string())
            .set("HOME", (root / "home").string())
            .set("TMPDIR", (root / "tmp").string())
            .set("PROGRAMFILES", (root / "Program Files").string())
            .set("PROGRAMFILES(X86)", (root / "Program Files (x86)").string())
            .set("COMPUTERNAME", "RANCHO-PC")
            .unset("KESTROVE_REGISTRY_FILE")
            .unset("XDG_CONFIG_HOME");
        std::filesystem::create_directories(root / "tmp");
        std::filesystem::create_directories(desktop());
        options.processes = own_processes();
        options.close_pause = std::chrono::milliseconds(0);
        options.watcher_pause = std::chrono::milliseconds(20);
        options.removal_pause = std::chrono::milliseconds(20);
        options.download = [this](std::string_view url, const std::filesystem::path& destination,
                                std::string_view sha256, std::string_view label, const ProgressSink& progress) {
            downloads.push_back(std::string(label) + " " + std::string(url) + " " + std::string(sha256));
            auto served = served_files.find(std::string(label));
            if (served == served_files.end()) return std::expected<void, std::string>(std::unexpect, "Erro HTTP: 404");
            // What download_file reports half-way through a 2 MiB file.
            progress(download_percent(1 << 20, 2 << 20), download_progress_text(label, 1 << 20, 2 << 20));
            std::filesystem::copy_file(served->second, destination, std::filesystem::copy_options::overwrite_existing);
            return std::expected<void, std::string>();
        };
    }

    std::filesystem::path plugins() const { return root / "Roaming" / "TS3Client" / "plugins"; }
    std::filesystem::path install_dir() const { return root / "Program Files" / "TeamSpeak 3 Client"; }
    std::filesystem::path desktop() const { return root / "home" / "Desktop"; }
    std::filesystem::path marker() const { return root / "Local" / "KestroveLauncher" / "ts3_preconfig_done"; }
    std::filesystem::path download_folder() const { return root / "tmp" / "KestroveLauncher"; }

    void install_client() { write_file(install_dir() / "ts3client_win64.exe", "MZ not really"); }
    void install_plugin(const std::string& version)
    {
        write_file(plugins() / "saltychat_win64.dll", "plugin");
        write_file(plugins() / "saltychat.version", version);
    }

    // Every file below `folder`, as relative paths, sorted.
    static std::vector<std::string> files_below(const std::filesystem::path& folder)
    {
        std::vector<std::string> files;
        if (!std::filesystem::exists(folder)) return files;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
            if (!entry.is_directory()) files.push_back(std::filesystem::relative(entry.path(), folder).string());
        }
        std::sort(files.begin(), files.end());
        return files;
    }

    // The log without the lines of process terminations, which the watcher
    // writes at moments of its own.
    std::vector<std::string> log_lines() const
    {
        std::vector<std::string> lines;
        for (std::string& line : log.lines()) {
            if (!line.starts_with("Processo '")) lines.push_back(std::move(line));
        }
        return lines;
    }

    TempDir root;
    EnvOverride env;
    LogCapture log;
    RecorderGuard guard;
    std::shared_ptr<ProgressRecorder> recorder = ProgressRecorder::install();
    VoiceInstallOptions options;
    std::map<std::string, std::filesystem::path> served_files;  // by download label
    std::vector<std::string> downloads;                         // label, address and digest of each call
};

}  // namespace kestrove::testing

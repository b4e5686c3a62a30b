// The launcher's configuration: config.json beside the executable, else the
// built-in defaults. Built once at start-up and shared read-only.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace kestrove {

struct PackageInfo {
    std::string version;
    std::string downloadUrl;
    std::string sha256;
    friend bool operator==(const PackageInfo&, const PackageInfo&) = default;
};

struct LauncherConfig {
    PackageInfo teamSpeak;
    PackageInfo saltyChat;
    std::string serverAddress;
    std::string teamSpeakHost;
    std::uint8_t pureMode = 0;
    std::string newsUrl;
    std::string siteUrl;
    std::string dashUrl;
    std::string statsUrl;
    std::string updateUrl;
    friend bool operator==(const LauncherConfig&, const LauncherConfig&) = default;
};

using SharedConfig = std::shared_ptr<const LauncherConfig>;

LauncherConfig default_config();
[[nodiscard]] std::expected<LauncherConfig, std::string> read_launcher_config(std::string_view text);

// Reads config.json from the running executable's folder; logs and falls
// back to the defaults as a whole when it is unreadable or invalid.
LauncherConfig load_config();

// The folder config.json is looked for in: the executable's folder, else
// the current folder, else ".".
std::filesystem::path config_folder(const std::optional<std::filesystem::path>& executable);

// load_config on the given file: defaults silently when it does not exist.
LauncherConfig load_config_file(const std::filesystem::path& file);

}  // namespace kestrove

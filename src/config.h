// The launcher's configuration: config.json beside the executable, else the
// built-in defaults. Built once at start-up and shared read-only.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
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
std::expected<LauncherConfig, std::string> read_launcher_config(std::string_view text);

// Reads config.json from the running executable's folder; logs and falls
// back to the defaults as a whole when it is unreadable or invalid.
LauncherConfig load_config();

}  // namespace kestrove

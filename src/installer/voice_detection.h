// Where the TeamSpeak 3 client and the SaltyChat plugin are, if anywhere.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace kestrove {

struct InstallStatus {
    bool installed = false;
    std::string version;  // empty when none could be read; always empty when not installed
    std::optional<std::filesystem::path> path;
    friend bool operator==(const InstallStatus&, const InstallStatus&) = default;
};

InstallStatus detect_teamspeak();
InstallStatus detect_saltychat();

}  // namespace kestrove

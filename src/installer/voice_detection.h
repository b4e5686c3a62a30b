// Where the TeamSpeak 3 client and the SaltyChat plugin are, if anywhere.
// Both detections only read the registry and the disk, anew on every call.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kestrove {

struct InstallStatus {
    bool installed = false;
    std::string version;  // empty when none could be read; always empty when not installed
    std::optional<std::filesystem::path> path;
    friend bool operator==(const InstallStatus&, const InstallStatus&) = default;
};

InstallStatus detect_teamspeak();
InstallStatus detect_saltychat();

// A text value of a file's version-information block, up to its first NUL;
// nothing when the sub-block is missing or its text is empty.
std::optional<std::string> query_version_string(std::span<const std::byte> block, std::string_view sub_block);

// The version of an executable found in a program-files folder: its
// ProductVersion (else FileVersion) for its first translation, else the
// usual English blocks; empty when none gives a text.
std::string file_version_of(const std::filesystem::path& executable);

}  // namespace kestrove

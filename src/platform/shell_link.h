// Shell links (.lnk) and the desktop folder, shaped like IShellLinkW,
// IPersistFile::Save and SHGetKnownFolderPath(FOLDERID_Desktop). Here the
// link file is written by hand in the binary MS-SHLLINK format.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kestrove::platform {

// A failed COM call: its HRESULT and the system's message for it.
struct ComError {
    std::uint32_t code = 0x80004005;  // E_FAIL
    std::string message;
};

// The record form of the error: Error { code: HRESULT(0x80070005), message: "..." }
std::string com_error_text(const ComError& error);

// CoInitializeEx(COINIT_APARTMENTTHREADED): there is no COM here, so it
// always succeeds (S_OK).
std::uint32_t com_initialize_apartment();

class ShellLink {
public:
    // IShellLinkW::SetPath; an empty path is refused (E_INVALIDARG).
    [[nodiscard]] std::expected<void, ComError> set_path(const std::filesystem::path& target);
    // IShellLinkW::SetDescription.
    void set_description(std::string_view description);
    // IShellLinkW::SetWorkingDirectory.
    void set_working_directory(const std::filesystem::path& folder);

    // IPersistFile::Save: creates or replaces the .lnk file.
    [[nodiscard]] std::expected<void, ComError> save(const std::filesystem::path& file) const;

    // The link's bytes: header, LinkInfo with the local path, the
    // description and the working folder as string data, the terminal block.
    std::string serialize() const;

private:
    std::filesystem::path target_;
    std::string description_;
    std::optional<std::filesystem::path> working_dir_;
};

// The desktop: `xdg-user-dir DESKTOP`, else $HOME/Desktop. Like the known
// folder call, it fails when the folder does not exist.
[[nodiscard]] std::expected<std::filesystem::path, ComError> desktop_folder();

}  // namespace kestrove::platform

// Shell links (.lnk) and the desktop folder, shaped like the COM calls:
// CoCreateInstance of the shell-link class, IShellLinkW, QueryInterface for
// IPersistFile and its Save, and SHGetKnownFolderPath(FOLDERID_Desktop).
// Here the link file is written by hand in the binary MS-SHLLINK format.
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

// The failures a test gives the COM steps of a shortcut, which on Windows
// can fail and here never do of themselves; none by default.
struct ComFaults {
    std::optional<std::uint32_t> initialize{};  // CoInitializeEx's failure code
    std::optional<ComError> create_link{};      // CoCreateInstance of CLSID_ShellLink
    std::optional<ComError> persist_file{};     // QueryInterface for IID_IPersistFile
};

// CoInitializeEx(COINIT_APARTMENTTHREADED): there is no COM here, so it
// succeeds (S_OK) unless `faults` says otherwise.
std::uint32_t com_initialize_apartment(const ComFaults& faults = {});

class ShellLink;

// IPersistFile of a shell link; it saves that link and must not outlive it.
class PersistFile {
public:
    // IPersistFile::Save: creates or replaces the .lnk file.
    [[nodiscard]] std::expected<void, ComError> save(const std::filesystem::path& file) const;

private:
    friend class ShellLink;
    explicit PersistFile(const ShellLink& link) : link_(&link) {}
    const ShellLink* link_;
};

// IShellLinkW of a new shell-link object.
class ShellLink {
public:
    // IShellLinkW::SetPath; an empty path is refused (E_INVALIDARG).
    [[nodiscard]] std::expected<void, ComError> set_path(const std::filesystem::path& target);
    // IShellLinkW::SetDescription.
    void set_description(std::string_view description);
    // IShellLinkW::SetWorkingDirectory.
    void set_working_directory(const std::filesystem::path& folder);

    // QueryInterface(IID_IPersistFile).
    [[nodiscard]] std::expected<PersistFile, ComError> persist_file() const;

    // The link's bytes: header, LinkInfo with the local path, the
    // description and the working folder as string data, the terminal block.
    std::string serialize() const;

private:
    friend std::expected<ShellLink, ComError> create_shell_link(const ComFaults& faults);
    explicit ShellLink(std::optional<ComError> persist_file_fault) : persist_file_fault_(std::move(persist_file_fault)) {}

    std::filesystem::path target_;
    std::string description_;
    std::optional<std::filesystem::path> working_dir_;
    std::optional<ComError> persist_file_fault_;
};

// CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW).
[[nodiscard]] std::expected<ShellLink, ComError> create_shell_link(const ComFaults& faults = {});

// The desktop: `xdg-user-dir DESKTOP`, else $HOME/Desktop. Like the known
// folder call, it fails when the folder does not exist.
[[nodiscard]] std::expected<std::filesystem::path, ComError> desktop_folder();

}  // namespace kestrove::platform

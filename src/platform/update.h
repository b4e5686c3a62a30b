// What the self-update needs from the system: the running executable, a
// check that its folder can be written, and starting the update script.
#pragma once

#include <expected>
#include <filesystem>
#include <string>

namespace kestrove::platform {

// The running executable's full path; the error is the system's text.
[[nodiscard]] std::expected<std::filesystem::path, std::string> running_executable();

// Creates and removes a probe file in the folder; the error is the system's text.
[[nodiscard]] std::expected<void, std::string> probe_writable_dir(const std::filesystem::path& dir);

struct UpdateScript {
    std::filesystem::path script;       // apply-update.cmd, already written
    unsigned process_id = 0;            // the launcher's process, awaited by the script
    std::filesystem::path new_exe;      // the verified download
    std::filesystem::path current_exe;  // the file it replaces
};

// Starts the update script without a console and does not wait for it.
// Windows: the system folder's cmd.exe with "/C" and the script, with
// CREATE_NO_WINDOW. Here the same steps run as a POSIX sh script beside
// it (apply-update.sh) whose text never changes: the paths and the process
// id reach it as positional arguments, never as script text. It waits for
// the process to end, puts the new executable in the old one's place, starts
// it, and removes both scripts. The error is the system's text.
[[nodiscard]] std::expected<void, std::string> start_update_script(const UpdateScript& update);

// The fixed text of apply-update.sh.
std::string posix_update_script_text();

}  // namespace kestrove::platform

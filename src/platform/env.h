// Environment, folders and identity of the running process.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kestrove::platform {

// The variable's value when it is set and valid UTF-8; an empty value counts as set.
std::optional<std::string> env_var(std::string_view name);

// Windows gives every process its profile variables; here they are filled in
// from their Linux equivalents when unset. Must run before any thread starts.
void fill_windows_environment();

// The system's temporary folder: TMPDIR, else /tmp.
std::filesystem::path temp_dir();

// The running executable, when it can be determined.
std::optional<std::filesystem::path> current_exe();

unsigned current_process_id();

// The system's message for an errno value, followed by " (os error N)".
std::string system_error_text(int error_number);

// Creates the folder (and its parents) readable only by this user; an
// existing folder is left as it is.
void create_private_dir(const std::filesystem::path& dir);

// Succeeds when the folder exists, is a real folder (no link), is owned by
// this user and is not open to others; otherwise the Portuguese reason.
[[nodiscard]] std::expected<void, std::string> check_private_dir(const std::filesystem::path& dir);

}  // namespace kestrove::platform

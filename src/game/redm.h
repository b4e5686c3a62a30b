// Finding RedM, remembering a path the player typed, and starting it.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "records/config.h"

namespace kestrove {

// The folder from which RedM last ran (`Last Run Location`), when it exists.
std::optional<std::filesystem::path> redm_dir_from_registry();

// The RedM executable: the saved path, then the registry's places, then
// RedM.exe in RedM's data folder. Callable from any thread.
std::optional<std::filesystem::path> find_redm_exe();

// Starts RedM connected to the server (with "-pure_N" for pure modes 1 to
// 4), without waiting for it, and logs the command. The error is the text
// the window shows.
[[nodiscard]] std::expected<void, std::string> start_redm(const LauncherConfig& config);

// Keeps the typed path (trimmed, outer quotes removed) in redm_path.txt when
// it names an existing .exe file, and logs it. The error is the text the
// window shows.
[[nodiscard]] std::expected<void, std::string> save_redm_path(std::string_view typed);

}  // namespace kestrove

// Finding RedM, remembering a path the player typed, and starting it.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "records/config.h"
#include "window/main_window.h"

namespace kestrove {

// The folder from which RedM last ran (`Last Run Location`), when it exists.
std::optional<std::filesystem::path> redm_dir_from_registry();

// The RedM executable: the saved path, then the registry's places, then
// RedM.exe in RedM's data folder. Callable from any thread.
std::optional<std::filesystem::path> find_redm_exe();

void on_play(const WeakWindow& window, const SharedConfig& config);
void on_save_redm_path(const WeakWindow& window, const std::string& typed);

}  // namespace kestrove

// Finding RedM, remembering a path the player typed, and starting it.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "config.h"
#include "main_window.h"

namespace kestrove {

std::optional<std::filesystem::path> find_redm_exe();

void on_play(const WeakWindow& window, const SharedConfig& config);
void on_save_redm_path(const WeakWindow& window, const std::string& typed);

}  // namespace kestrove

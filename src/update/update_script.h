// apply-update.cmd: the batch script that replaces the launcher once its
// process has ended and starts the new one.
#pragma once

#include <filesystem>
#include <string>

namespace kestrove {

// The ten lines, each ended by CR LF, as UTF-8. A "%" inside a path is
// written "%%" so that cmd reads it as itself instead of expanding it.
std::string update_script_text(unsigned process_id, const std::filesystem::path& new_exe,
                               const std::filesystem::path& current_exe);

}  // namespace kestrove

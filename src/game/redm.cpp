#include "game/redm.h"

// Placeholder until RedM discovery lands.
namespace kestrove {
std::optional<std::filesystem::path> find_redm_exe() { return std::nullopt; }
void on_play(const WeakWindow&, const SharedConfig&) {}
void on_save_redm_path(const WeakWindow&, const std::string&) {}
}  // namespace kestrove

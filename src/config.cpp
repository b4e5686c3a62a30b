#include "config.h"

// Placeholder until the configuration reader lands.
namespace kestrove {
LauncherConfig default_config() { return {}; }
std::expected<LauncherConfig, std::string> read_launcher_config(std::string_view)
{
    return std::unexpected<std::string>("leitor JSON ausente");
}
LauncherConfig load_config() { return default_config(); }
}  // namespace kestrove

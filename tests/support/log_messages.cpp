/*
 * Reads launcher.log line by line and cuts the time stamp off each line; a missing log gives no
 * messages.
 */
#include "log_messages.h"

#include <fstream>

#include "default_settings.h"

namespace kestrove::testing {

std::vector<std::string> log_messages(const std::filesystem::path& app_dir)
{
    std::ifstream in(app_dir / "logs" / "launcher.log", std::ios::binary);
    std::vector<std::string> messages;
    // sizeof counts the closing NUL, so stamp is 20; lines shorter than that are kept whole.
    constexpr std::size_t stamp = sizeof "YYYY-MM-DD hh:mm:ss " - 1;
    for (std::string line; std::getline(in, line);) messages.push_back(line.size() >= stamp ? line.substr(stamp) : line);
    return messages;
}

std::string started_message() { return "Kestrove Launcher " + std::string(settings::launcher_version) + " iniciado."; }

}  // namespace kestrove::testing

// The messages of launcher.log in an app folder, without their time stamps.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace kestrove::testing {

std::vector<std::string> log_messages(const std::filesystem::path& app_dir);

// The launcher's first message, with the version it was built with.
std::string started_message();

}  // namespace kestrove::testing

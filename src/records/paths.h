// Every folder and fixed file path of the launcher, computed from the
// environment on each call. Only download_dir creates its folder.
#pragma once

#include <filesystem>

namespace kestrove {

std::filesystem::path local_appdata_base();
std::filesystem::path roaming_appdata_base();

std::filesystem::path app_dir();
std::filesystem::path redm_data_dir();
std::filesystem::path ts3_settings_dir();
std::filesystem::path ts3_plugins_dir();
std::filesystem::path ts3_install_dir();
std::filesystem::path download_dir();

std::filesystem::path news_cache_path();
std::filesystem::path stats_cache_path();
std::filesystem::path redm_path_file();
std::filesystem::path ts3_preconfig_marker_path();

}  // namespace kestrove

/*
 * Derives the launcher's Windows folders from environment variables anew on each call. A base
 * comes from LOCALAPPDATA or APPDATA; failing that, from USERPROFILE plus a suffix; failing that,
 * from a fixed default-user path. Every fixed path is built on one of these bases. download_dir
 * also creates its folder through the platform layer.
 */
#include "records/paths.h"

#include <string>

#include "default_settings.h"
#include "platform/env.h"

namespace kestrove {
namespace {

namespace fs = std::filesystem;

// The profile fallback appends its text as it stands, without joining.
fs::path base_folder(const char* first_choice, const char* profile_suffix, const char* last_resort)
{
    // For example, with LOCALAPPDATA unset and USERPROFILE set to C:\Users\a, the local base
    // becomes C:\Users\a\AppData\Local.
    if (auto value = platform::env_var(first_choice)) return fs::path(*value);
    if (auto profile = platform::env_var("USERPROFILE")) return fs::path(*profile + profile_suffix);
    return fs::path(last_resort);
}

}  // namespace

fs::path local_appdata_base()
{
    return base_folder("LOCALAPPDATA", "\\AppData\\Local", "C:\\Users\\Default\\AppData\\Local");
}

fs::path roaming_appdata_base()
{
    return base_folder("APPDATA", "\\AppData\\Roaming", "C:\\Users\\Default\\AppData\\Roaming");
}

fs::path app_dir() { return local_appdata_base() / settings::file_name; }
fs::path redm_data_dir() { return local_appdata_base() / "RedM"; }
fs::path ts3_settings_dir() { return roaming_appdata_base() / "TS3Client"; }
fs::path ts3_plugins_dir() { return ts3_settings_dir() / "plugins"; }

fs::path ts3_install_dir()
{
    const auto program_files = platform::env_var("PROGRAMFILES");
    // Without PROGRAMFILES, the usual system folder is assumed.
    return fs::path(program_files ? *program_files : std::string("C:\\Program Files")) / "TeamSpeak 3 Client";
}

fs::path download_dir()
{
    fs::path dir = platform::temp_dir() / settings::file_name;
    // The folder is created on every call, before its path is returned.
    platform::create_private_dir(dir);
    return dir;
}

fs::path news_cache_path() { return app_dir() / "cache" / "news.json"; }
fs::path stats_cache_path() { return app_dir() / "cache" / "stats.json"; }
fs::path redm_path_file() { return app_dir() / "redm_path.txt"; }
fs::path ts3_preconfig_marker_path() { return app_dir() / "ts3_preconfig_done"; }

}  // namespace kestrove

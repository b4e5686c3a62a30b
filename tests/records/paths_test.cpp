/*
 * Checks the launcher's folder functions under controlled environment variables. Each case sets or
 * unsets four variables through EnvOverride. A variable that is unset, or not valid UTF-8, falls
 * back to one derived from USERPROFILE and then to fixed Windows-style text. An empty value counts
 * as set. download_dir, placed under TMPDIR, is checked for being created with mode 0700 and for
 * being refused by check_private_dir when others can change it or something else stands in its
 * place.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <sys/stat.h>

#include "env_override.h"
#include "platform/env.h"
#include "records/paths.h"
#include "temp_dir.h"

namespace kestrove {
namespace {

namespace fs = std::filesystem;
using testing::EnvOverride;
using testing::TempDir;

struct Environment {
    std::optional<std::string> localappdata, appdata, userprofile, programfiles;
};

// nullopt unsets the variable, so a value inherited from the test's environment cannot leak into a
// case.
void apply(EnvOverride& env, const char* name, const std::optional<std::string>& value)
{
    if (value) env.set(name, *value);
    else env.unset(name);
}

struct FolderCase {
    const char* what;
    Environment environment;
    fs::path app, plugins, install;
};

TEST(LauncherFolders, FollowTheEnvironmentAndItsFallbacks)
{
    // In the UTF-8 case, LOCALAPPDATA is invalid, so the app folder falls to "/p" plus
    // "\AppData\Local", and the path join then adds "/KestroveLauncher". "/pf\xc3" is invalid as
    // well, so the install folder falls to the fixed default. Empty values yield relative paths
    // such as "KestroveLauncher".
    const FolderCase cases[] = {
        {"all set", {"/l", "/r", "/p", "/pf"},
         "/l/KestroveLauncher", "/r/TS3Client/plugins", "/pf/TeamSpeak 3 Client"},
        {"profile fallback appends its text as it stands", {std::nullopt, std::nullopt, "/home/ana", std::nullopt},
         "/home/ana\\AppData\\Local/KestroveLauncher", "/home/ana\\AppData\\Roaming/TS3Client/plugins",
         "C:\\Program Files/TeamSpeak 3 Client"},
        {"nothing set", {std::nullopt, std::nullopt, std::nullopt, std::nullopt},
         "C:\\Users\\Default\\AppData\\Local/KestroveLauncher",
         "C:\\Users\\Default\\AppData\\Roaming/TS3Client/plugins", "C:\\Program Files/TeamSpeak 3 Client"},
        {"an empty value counts as set", {"", "", "/p", ""},
         "KestroveLauncher", "TS3Client/plugins", "TeamSpeak 3 Client"},
        {"not valid UTF-8 counts as unset", {"/l\xff", "/r", "/p", "/pf\xc3"},
         "/p\\AppData\\Local/KestroveLauncher", "/r/TS3Client/plugins", "C:\\Program Files/TeamSpeak 3 Client"},
    };
    for (const auto& c : cases) {
        EnvOverride env;
        apply(env, "LOCALAPPDATA", c.environment.localappdata);
        apply(env, "APPDATA", c.environment.appdata);
        apply(env, "USERPROFILE", c.environment.userprofile);
        apply(env, "PROGRAMFILES", c.environment.programfiles);
        EXPECT_EQ(app_dir(), c.app) << c.what;
        EXPECT_EQ(ts3_plugins_dir(), c.plugins) << c.what;
        EXPECT_EQ(ts3_install_dir(), c.install) << c.what;
    }
}

TEST(LauncherFolders, FixedFilesLiveInTheAppFolder)
{
    EnvOverride env;
    env.set("LOCALAPPDATA", "/l");
    EXPECT_EQ(redm_data_dir(), fs::path("/l/RedM"));
    EXPECT_EQ(news_cache_path(), fs::path("/l/KestroveLauncher/cache/news.json"));
    EXPECT_EQ(stats_cache_path(), fs::path("/l/KestroveLauncher/cache/stats.json"));
    EXPECT_EQ(redm_path_file(), fs::path("/l/KestroveLauncher/redm_path.txt"));
    EXPECT_EQ(ts3_preconfig_marker_path(), fs::path("/l/KestroveLauncher/ts3_preconfig_done"));
    // None of these functions creates a folder, so "/l" need not exist.
    EXPECT_FALSE(fs::exists("/l"));  // computing a path creates nothing
}

TEST(DownloadFolder, IsCreatedPrivateAndStaysTheSame)
{
    TempDir tmp;
    EnvOverride env;
    // The nested folder does not exist yet, so download_dir must also create the missing parent.
    env.set("TMPDIR", (tmp / "nested").string());
    const fs::path first = download_dir();
    EXPECT_EQ(first, tmp / "nested" / "KestroveLauncher");
    ASSERT_TRUE(fs::is_directory(first));
    struct stat info {};
    ASSERT_EQ(::stat(first.c_str(), &info), 0);
    // Only the permission bits are compared: read, write and search for the owner alone.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_TRUE(platform::check_private_dir(first).has_value());
    // A second call returns the same path and accepts the folder it made.
    EXPECT_EQ(download_dir(), first);
}

TEST(DownloadFolder, AFolderOthersCanChangeIsRefused)
{
    TempDir tmp;
    EnvOverride env;
    env.set("TMPDIR", tmp.path().string());
    fs::create_directory(tmp / "KestroveLauncher");
    // perms::all gives mode 0777, so other users can write to it. The message names the folder's
    // full path.
    fs::permissions(tmp / "KestroveLauncher", fs::perms::all);
    const fs::path dir = download_dir();
    const auto verdict = platform::check_private_dir(dir);
    ASSERT_FALSE(verdict.has_value());
    EXPECT_EQ(verdict.error(), "Pasta de downloads insegura: " + dir.string() +
                                   " pode ser alterada por outros usuários");
}

TEST(DownloadFolder, ALinkInItsPlaceIsRefused)
{
    TempDir tmp;
    EnvOverride env;
    env.set("TMPDIR", tmp.path().string());
    fs::create_directory(tmp / "elsewhere");
    // A symbolic link is refused even though it points at a real directory.
    fs::create_directory_symlink(tmp / "elsewhere", tmp / "KestroveLauncher");
    const auto verdict = platform::check_private_dir(download_dir());
    ASSERT_FALSE(verdict.has_value());
    EXPECT_NE(verdict.error().find("não é uma pasta"), std::string::npos);
}

TEST(DownloadFolder, AFileInItsPlaceIsNoCrash)
{
    TempDir tmp;
    EnvOverride env;
    env.set("TMPDIR", tmp.path().string());
    // A plain file where the folder should be is refused, and the call returns normally.
    testing::write_file(tmp / "KestroveLauncher", "x");
    EXPECT_FALSE(platform::check_private_dir(download_dir()).has_value());
}

}  // namespace
}  // namespace kestrove

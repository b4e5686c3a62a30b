/*
 * Runs a copy of the built launcher as a child process inside a temporary home, with config.json
 * beside the copy and each per-user folder variable pointing into that home. It then checks the
 * exit status, the standard error and the log written under local/KestroveLauncher/logs. The three
 * cases are no display at all, the offscreen platform, and a real X server whose window is closed
 * from outside.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "loopback_config.h"
#include "process_runner.h"
#include "temp_dir.h"

namespace kestrove {
namespace {

namespace fs = std::filesystem;
using testing::ChildProcess;
using testing::eventually;
using testing::TempDir;

// Both folders come from the environment, which must set KESTROVE_BUILD_DIR and
// KESTROVE_SOURCE_DIR before these tests run.
fs::path built_launcher() { return fs::path(std::getenv("KESTROVE_BUILD_DIR")) / "kestrove-launcher"; }
fs::path source_dir() { return fs::path(std::getenv("KESTROVE_SOURCE_DIR")); }

class LauncherProcess : public ::testing::Test {
protected:
    LauncherProcess()
    {
        fs::create_directories(home / "bin");
        // The launcher is copied rather than run in place, so the config.json written next to it
        // sits beside the executable; the log's configuration line checks that it was used.
        fs::copy_file(built_launcher(), launcher_copy);
        testing::write_file(home / "bin" / "config.json", testing::loopback_config());
    }

    fs::path launcher() const { return launcher_copy; }

    // USERNAME holds a non-ASCII name, and KESTROVE_REGISTRY_FILE is given no value, as DISPLAY
    // and WAYLAND_DISPLAY are in the first case.
    std::map<std::string, std::optional<std::string>> environment(const std::string& platform)
    {
        return {{"HOME", home.path().string()},
                {"LOCALAPPDATA", (home / "local").string()},
                {"APPDATA", (home / "roaming").string()},
                {"TMPDIR", home.path().string()},
                {"USERNAME", "joão"},
                {"KESTROVE_REGISTRY_FILE", std::nullopt},
                {"QT_QPA_PLATFORM", platform}};
    }

    fs::path log_path() const { return home / "local" / "KestroveLauncher" / "logs" / "launcher.log"; }

    std::string log() const
    {
        std::error_code missing;
        return fs::exists(log_path(), missing) ? testing::read_file(log_path()) : "";
    }

    TempDir home;
    // Declared after home, so home already exists when this path is built from it.
    fs::path launcher_copy = home / "bin" / "kestrove-launcher";
};

TEST_F(LauncherProcess, WithoutADisplayEndsWithStatusOneAndTheError)
{
    auto env = environment("xcb");
    env["DISPLAY"] = std::nullopt;
    env["WAYLAND_DISPLAY"] = std::nullopt;
    const auto result = testing::run_process({launcher().string()}, env);
    EXPECT_EQ(result.exit_status, 1) << result.err;
    EXPECT_NE(result.err.find("Error: "), std::string::npos) << result.err;
    const std::string text = log();
    // The log ends with the banner and the configuration line.
    ASSERT_EQ(text.size(), 20 + 34 + 20 + 28u) << text;
    // Each line is a 19-character prefix followed by its message: 19 + 35 = 54 bytes for the
    // banner and 19 + 29 = 48 for the configuration line, which gives the 102 asserted above.
    EXPECT_EQ(text.substr(19, 35), " Kestrove Launcher 1.1.0 iniciado.\n");
    EXPECT_EQ(text.substr(54 + 19), " Usando config.json externo.\n");
}

TEST_F(LauncherProcess, RunsOffscreenUntilItIsEnded)
{
    ChildProcess child({launcher().string()}, environment("offscreen"));
    // Waits for the banner in the log, so the process is past start-up before it is checked and
    // killed.
    ASSERT_TRUE(eventually([&] { return log().find("iniciado.") != std::string::npos; }));
    EXPECT_TRUE(child.running());
    child.kill();
    EXPECT_EQ(child.wait().err.find("Error"), std::string::npos);
}

TEST_F(LauncherProcess, ClosingTheWindowEndsWithStatusZeroAfterTheClosingLine)
{
    testing::XvfbServer x;
    auto env = environment("xcb");
    env["DISPLAY"] = x.display();
    ChildProcess child({launcher().string()}, env);
    const auto closed = testing::run_process(
        {"/usr/bin/python3", (source_dir() / "tests/support/x11_close_window.py").string(), "Kestrove Launcher"},
        {{"DISPLAY", x.display()}});
    ASSERT_EQ(closed.exit_status, 0) << closed.err;
    const auto result = child.wait();
    EXPECT_EQ(result.exit_status, 0) << result.err;
    const std::string text = log();
    ASSERT_GE(text.size(), 21u);
    EXPECT_EQ(text.substr(text.size() - 21), " Launcher encerrado.\n");
}

}  // namespace
}  // namespace kestrove

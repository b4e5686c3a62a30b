/*
 * Prepares a private copy of the built launcher for tests: the constructor copies the binary from
 * KESTROVE_BUILD_DIR into the temporary home and writes the loopback config beside it, and
 * run_and_close starts it under Xvfb and closes its window from a Python helper.
 */
#include "launcher_copy.h"

#include <chrono>
#include <cstdlib>

#include "loopback_config.h"

namespace kestrove::testing {

namespace fs = std::filesystem;

fs::path source_dir() { return fs::path(std::getenv("KESTROVE_SOURCE_DIR")); }

LauncherCopy::LauncherCopy()
{
    fs::create_directories(home / "bin");
    fs::copy_file(fs::path(std::getenv("KESTROVE_BUILD_DIR")) / "kestrove-launcher", launcher());
    write_file(config(), loopback_config());
}

std::map<std::string, std::optional<std::string>> LauncherCopy::environment(const std::string& platform) const
{
    // Nothing listens on loopback port 9, so a request routed through any proxy stays on this
    // machine.
    const std::string closed_proxy = "http://127.0.0.1:9";
    // The nullopt entries are the variables the launcher must run without, such as the registry
    // file and the proxy exemptions.
    return {{"HOME", home.path().string()},
            {"LOCALAPPDATA", (home / "local").string()},
            {"APPDATA", (home / "roaming").string()},
            {"PROGRAMFILES", (home / "programs").string()},
            {"TMPDIR", home.path().string()},
            {"USERNAME", "joão"},
            {"KESTROVE_REGISTRY_FILE", std::nullopt},
            {"http_proxy", closed_proxy},
            {"https_proxy", closed_proxy},
            {"HTTP_PROXY", closed_proxy},
            {"HTTPS_PROXY", closed_proxy},
            {"no_proxy", std::nullopt},
            {"NO_PROXY", std::nullopt},
            {"QT_QPA_PLATFORM", platform}};
}

ProcessResult LauncherCopy::run_and_close(const XvfbServer& x, ProcessResult& ended,
                                          std::map<std::string, std::optional<std::string>> changes) const
{
    auto env = environment("xcb");
    env["DISPLAY"] = x.display();
    // Caller changes are applied last, so they can override any default, DISPLAY included.
    for (auto& [name, value] : changes) env[name] = std::move(value);
    ChildProcess child({launcher().string()}, env);
    // The closer waits for the launcher's window to be shown, which is the
    // first thing that proves the start-up got through.
    ProcessResult closed = run_process(
        {"/usr/bin/python3", (source_dir() / "tests/support/x11_close_window.py").string(), "Kestrove Launcher", "40"},
        {{"DISPLAY", x.display()}}, std::chrono::seconds(60));
    // The launcher gets 40 more seconds after the closer returns; its result reaches the caller
    // through `ended`.
    ended = child.wait(std::chrono::seconds(40));
    return closed;
}

std::string LauncherCopy::log() const
{
    std::error_code missing;
    // The error_code overload keeps a missing folder from throwing; it then counts as no file.
    return fs::is_regular_file(log_path(), missing) ? read_file(log_path()) : "";
}

}  // namespace kestrove::testing

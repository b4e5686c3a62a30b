// A copy of the built launcher in a home folder of the test's own, with a
// config.json that names only closed loopback ports, so that a run never
// reaches beyond this machine.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "process_runner.h"
#include "temp_dir.h"

namespace kestrove::testing {

std::filesystem::path source_dir();

class LauncherCopy {
public:
    LauncherCopy();

    // The launcher's environment: this home, its own profile folders, no
    // registry, every proxy a closed loopback port (should the built-in
    // addresses be used) and the given Qt platform.
    std::map<std::string, std::optional<std::string>> environment(const std::string& platform) const;

    // Runs the launcher under `x` until its window is shown, closes the
    // window as a window manager would and waits for the end. The closer's
    // result; the launcher's in `ended`.
    ProcessResult run_and_close(const XvfbServer& x, ProcessResult& ended,
                                std::map<std::string, std::optional<std::string>> changes = {}) const;

    std::filesystem::path launcher() const { return home / "bin" / "kestrove-launcher"; }
    std::filesystem::path config() const { return home / "bin" / "config.json"; }
    std::filesystem::path app() const { return home / "local" / "KestroveLauncher"; }
    std::filesystem::path log_path() const { return app() / "logs" / "launcher.log"; }
    // The log's text; empty when there is no regular file.
    std::string log() const;

    TempDir home;
};

}  // namespace kestrove::testing

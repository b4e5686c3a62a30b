// A machine of RedM's for tests: a temporary LOCALAPPDATA with the
// launcher's app folder and log, and a registry file.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "env_override.h"
#include "registry_fixture.h"
#include "temp_dir.h"
#include "window/main_window.h"

namespace kestrove::testing {

// One value of a registry key, written as regedit writes it.
struct RegistryEntry {
    std::string key;   // with its hive, e.g. "HKEY_CURRENT_USER\\Software\\CitizenFX\\RedM"
    std::string name;  // empty for the default value
    std::string data;  // the text; or the raw right-hand side when `raw` is set
    bool raw = false;
};

inline constexpr const char* redm_key = "HKEY_CURRENT_USER\\Software\\CitizenFX\\RedM";
inline constexpr const char* user_link_key = "HKEY_CURRENT_USER\\Software\\Classes\\redm\\shell\\open\\command";
inline constexpr const char* classes_link_key = "HKEY_CLASSES_ROOT\\redm\\shell\\open\\command";

class RedmMachine : public ::testing::Test {
public:
    RedmMachine();

    std::filesystem::path local() const { return root_ / "local"; }
    std::filesystem::path app() const { return local() / "KestroveLauncher"; }
    std::filesystem::path redm_data() const { return local() / "RedM"; }
    const std::filesystem::path& root() const { return root_.path(); }

    void set_registry(const std::vector<RegistryEntry>& entries);
    // Opens the launcher's log in the app folder; cases run in their own process.
    void open_log();
    std::string log_text() const;

    TempDir root_;
    EnvOverride env_;
    RegistryFixture registry_;
};

// A MainWindow with a weak handle, owned by the test thread.
struct TestWindow {
    std::shared_ptr<MainWindow> window = std::make_shared<MainWindow>();
    WeakWindow weak{window};
    MainWindow* operator->() const { return window.get(); }
};

// The text with every "{}" replaced by the root folder.
std::string expand_root(std::string text, const std::filesystem::path& root);

// Creates an empty file (and its folders).
void touch(const std::filesystem::path& path);

}  // namespace kestrove::testing

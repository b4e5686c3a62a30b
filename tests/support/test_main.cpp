// The main of every test program: the same environment whether a case runs
// under CTest or by hand, and nothing shared with the cases running beside it
// nor with the user's desktop. Each process gets a home, a runtime folder and
// a temporary folder of its own (so Qt's and the QML engine's caches, Mesa's
// shader cache, fontconfig's cache, the runtime files of Qt and D-Bus and
// whatever goes to TMPDIR are its own), and no display or session bus but
// those its test starts. Whatever it starts ends with it (test_guardian.h),
// and no process but those is seen by what looks for processes by name.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "temp_dir.h"
#include "test_guardian.h"

namespace {

namespace fs = std::filesystem;

void use_own_folders(const kestrove::testing::TempDir& own)
{
    // The user's alone, as a runtime folder must be, and as a private
    // TMPDIR (libpam-tmpdir's) makes them anyway: a test that needs another
    // user to reach one of its folders fails here as it would there.
    for (const char* name : {"home", "runtime", "tmp"}) {
        fs::create_directory(own / name);
        fs::permissions(own / name, fs::perms::owner_all);
    }
    ::setenv("HOME", (own / "home").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", (own / "runtime").c_str(), 1);
    ::setenv("TMPDIR", (own / "tmp").c_str(), 1);
    // Derived from that home, not from the user's settings.
    for (const char* name : {"XDG_CACHE_HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME"}) ::unsetenv(name);
    // A test that needs a display or a bus starts its own and names it to its children.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "AT_SPI_BUS_ADDRESS"})
        ::unsetenv(name);
}

}  // namespace

int main(int argc, char** argv)
{
    kestrove::testing::split_off_guardian();
    // Every walk of the process list with the session's scope, in the tests
    // and in every launcher they start, sees only what lies below this case's
    // guardian: what the case started. A TeamSpeak or an Overwolf of the
    // machine, and another case's or another run's helpers, are never found.
    ::setenv("KESTROVE_PROCESS_ROOT", std::to_string(::getppid()).c_str(), 1);

    ::setenv("KESTROVE_SOURCE_DIR", KESTROVE_SOURCE_DIR, 1);
    ::setenv("KESTROVE_BUILD_DIR", KESTROVE_BUILD_DIR, 1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::setenv("QT_ENABLE_HIGHDPI_SCALING", "0", 0);
    const kestrove::testing::TempDir own;
    use_own_folders(own);

    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

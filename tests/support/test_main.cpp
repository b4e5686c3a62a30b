// The main of every test program: the same environment whether a case runs
// under CTest or by hand, and nothing shared with the cases running beside it
// nor with the user's desktop. Each process gets a home, a runtime folder and
// a temporary folder of its own (so Qt's and the QML engine's caches, Mesa's
// shader cache, fontconfig's cache, the runtime files of Qt and D-Bus and
// whatever goes to TMPDIR are its own), and no display or session bus but
// those its test starts. Whatever it starts ends with it (test_guardian.h).
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/file.h>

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

// What cannot be made private, the processes the machine runs under the
// launcher's fixed names, is taken in turn by every test run on the machine:
// the lock /tmp/kestrove-NAME.lock is held until the program ends.
void hold_machine_lock(const std::string& name)
{
    const std::string path = "/tmp/kestrove-" + name + ".lock";
    int fd = ::open(path.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);  // another user's
    int locked = -1;
    if (fd >= 0) {
        do locked = ::flock(fd, LOCK_EX);
        while (locked != 0 && errno == EINTR);
    }
    if (locked != 0) {
        std::perror(path.c_str());
        std::exit(2);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    // Set by CTest for the cases of a RESOURCE_LOCK (tests/CMakeLists.txt).
    // Taken before the split, so that the guardian holds it too: it is let go
    // once the processes the case started have ended as well.
    if (const char* lock = std::getenv("KESTROVE_MACHINE_LOCK")) hold_machine_lock(lock);
    kestrove::testing::split_off_guardian();

    ::setenv("KESTROVE_SOURCE_DIR", KESTROVE_SOURCE_DIR, 1);
    ::setenv("KESTROVE_BUILD_DIR", KESTROVE_BUILD_DIR, 1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::setenv("QT_ENABLE_HIGHDPI_SCALING", "0", 0);
    const kestrove::testing::TempDir own;
    use_own_folders(own);

    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

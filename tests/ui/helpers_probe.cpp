// A test program that starts one of every kind of helper process the tests
// start, writes down every process below it, and then ends as
// KESTROVE_PROBE_END says, its fixtures still holding them all:
// helpers_end_e2e_test.cpp checks that none of them outlives it (after
// CTest's time-out, none but what the launcher started).
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

#include "demo_services.h"
#include "helpers_list.h"
#include "launcher_under_x.h"
#include "platform/process.h"
#include "spawned_program.h"
#include "window_probe.h"

namespace kestrove {
namespace {

using namespace std::chrono_literals;
using testing::ChildProcess;
using testing::env_or_fail;
using testing::eventually;
namespace fs = std::filesystem;

class EveryHelper : public testing::LauncherUnderX {};

TEST_F(EveryHelper, StartedAndLeftRunning)
{
    const std::string end = env_or_fail("KESTROVE_PROBE_END");
    const fs::path list = env_or_fail("KESTROVE_PROBE_LIST");
    const std::string source = env_or_fail("KESTROVE_SOURCE_DIR");
    const fs::path dummies = root / "dummies";

    // The accessibility bus: a session bus, and what D-Bus starts on it.
    ChildProcess bus({"/usr/bin/python3", source + "/tests/ui/at_spi.py", "bus", root.path().string()},
                     {{"DISPLAY", std::nullopt}, {"DBUS_SESSION_BUS_ADDRESS", std::nullopt}});
    fs::create_directories(root / "demo");
    fs::create_directories(root / "demo-launcher");
    testing::DemoServices demo(root / "demo", root / "demo-launcher");
    const fs::path ready = root / "watch-ready";
    ChildProcess watcher({"/usr/bin/python3", source + "/tests/ui/x11_iconify_watch.py", ready.string(), "600"},
                         {{"DISPLAY", x.display()}});
    ChildProcess closer({"/usr/bin/python3", source + "/tests/support/x11_close_window.py", "no such window", "600"},
                        {{"DISPLAY", x.display()}});
    testing::SpawnedProgram dummy(testing::copy_program(dummies, "helper-dummy"), {"600"});
    // What the code under test starts in a session of its own.
    ASSERT_TRUE(platform::spawn_detached(testing::copy_program(dummies, "helper-detached"), {"600"}, {}));

    // The launcher, and a page it opens: a program of its own, in a session of its own.
    testing::write_program(fake_bin / "xdg-open",
                           "#!/bin/sh\nexec '" + testing::copy_program(dummies, "helper-opened").string() + "' 600\n");
    const auto launcher = launch();
    ASSERT_FALSE(window_id.empty());
    click(testing::centre_of(testing::LiveWindow().item("dash_button")));

    ASSERT_TRUE(eventually([&] { return fs::exists(root / "bus-ready") || !bus.running(); }, 60s));
    ASSERT_TRUE(fs::exists(root / "bus-ready")) << bus.wait(1s).err;
    ASSERT_TRUE(eventually([&] { return fs::exists(ready); }, 60s));
    ASSERT_TRUE(eventually([&] { return testing::processes_below(::getpid()).find("helper-opened") != std::string::npos; }, 60s));

    testing::write_helpers_list(list, launcher->pid(), ::getpid());
    std::puts("helpers started");
    std::fflush(stdout);

    const rlimit no_core{0, 0};
    ::setrlimit(RLIMIT_CORE, &no_core);
    if (end == "segv") std::raise(SIGSEGV);
    if (end == "abort") std::abort();
    if (end == "kill") ::kill(::getpid(), SIGKILL);
    if (end == "exit") std::_Exit(3);
    if (end == "hang")
        for (;;) ::pause();
    FAIL() << "KESTROVE_PROBE_END=" << end;
}

}  // namespace
}  // namespace kestrove

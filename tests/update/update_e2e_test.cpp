#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "log_messages.h"
#include "platform/update.h"
#include "process_runner.h"
#include "temp_dir.h"
#include "update_fixture.h"

namespace kestrove {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::LoopbackHttps;
using testing::Response;
using testing::TempDir;

// A real launcher process replaced by the real update script. Its folder's
// name carries what a shell would expand or split if a path ever became
// script text.
class SelfUpdateEndToEnd : public ::testing::Test {
protected:
    SelfUpdateEndToEnd()
    {
        fs::create_directories(install);
        fs::copy_file(DUMMY_LAUNCHER, installed_exe);
        fs::permissions(installed_exe, fs::perms::owner_all);
        fs::create_directories(temp);
        fs::permissions(temp, fs::perms::owner_all);
        // The new build: the same program with bytes of its own after the image.
        new_exe = testing::read_file(DUMMY_LAUNCHER) + "\nkestrove new build 1.2.0\n";
        https.server.route("/KestroveLauncher.exe", Response{200, "OK", {}, new_exe});
    }

    testing::ProcessResult run_old_launcher(const std::string& sha256)
    {
        return testing::run_process({installed_exe.string(), "1.2.0", https.server.url("/KestroveLauncher.exe"), sha256},
                                    {{"TMPDIR", temp.string()},
                                     {"LOCALAPPDATA", (dir / "local").string()},
                                     {"KESTROVE_UPDATE_MARKER", marker.string()}},
                                    60s);
    }

    fs::path downloads() const { return temp / "KestroveLauncher"; }

    bool nothing_expanded() const
    {
        return !fs::exists(dir / "PWNED") && !fs::exists(install / "PWNED") && !fs::exists(fs::current_path() / "PWNED");
    }

    LoopbackHttps https;
    TempDir dir;
    const fs::path install = dir / "Kestrove $(touch PWNED) `touch PWNED` 'q' \"d\" ;x 100%";
    const fs::path installed_exe = install / "KestroveLauncher.exe";
    const fs::path temp = dir / "tmp dir";
    const fs::path marker = dir / "new-version-started";
    std::string new_exe;
};

TEST_F(SelfUpdateEndToEnd, RunningLauncherIsReplacedByTheVerifiedDownloadAndStarted)
{
    const auto old = run_old_launcher(testing::sha256_hex(new_exe));
    ASSERT_EQ(old.exit_status, 0) << old.out << old.err;
    EXPECT_EQ(old.out, "quit\n");

    // The script polls once a second until the old process is gone.
    ASSERT_TRUE(testing::eventually([&] { return fs::exists(marker); }, 20s));
    std::ifstream in(marker);
    std::string pid, exe;
    std::getline(in, pid);
    std::getline(in, exe);
    EXPECT_EQ(fs::path(exe), installed_exe);
    EXPECT_EQ(testing::read_file(installed_exe), new_exe);

    // Both scripts remove themselves; the verified download stays.
    EXPECT_TRUE(testing::eventually([&] {
        return !fs::exists(downloads() / "apply-update.cmd") && !fs::exists(downloads() / "apply-update.sh");
    }));
    EXPECT_EQ(testing::read_file(downloads() / "KestroveLauncher-1.2.0.exe"), new_exe);
    const auto log = testing::log_messages(dir / "local" / "KestroveLauncher");
    EXPECT_NE(std::find(log.begin(), log.end(), "Atualização 1.2.0 baixada; launcher será reiniciado."), log.end());
    EXPECT_TRUE(nothing_expanded());
}

TEST_F(SelfUpdateEndToEnd, UnverifiedDownloadLeavesTheLauncherAsItWas)
{
    const std::string old_bytes = testing::read_file(installed_exe);
    const auto old = run_old_launcher(testing::sha256_hex("another build"));
    EXPECT_EQ(old.exit_status, 1);
    EXPECT_EQ(old.out, "Falha na atualização: Arquivo baixado falhou na verificação SHA-256 e foi descartado.\n");
    EXPECT_EQ(testing::read_file(installed_exe), old_bytes);
    EXPECT_FALSE(fs::exists(downloads() / "KestroveLauncher-1.2.0.exe"));
    EXPECT_FALSE(fs::exists(downloads() / "apply-update.cmd"));
    EXPECT_FALSE(fs::exists(downloads() / "apply-update.sh"));
    EXPECT_FALSE(fs::exists(marker));
}

// The launcher's file can stay busy a moment after its process is gone (its
// last threads still end): here another process runs it the whole time. The
// download has no execute bit, yet what takes the launcher's place runs.
TEST(UpdateScriptRun, AnExecutableStillBusyIsReplacedByOneThatRuns)
{
    TempDir dir;
    const fs::path current_exe = dir / "app" / "KestroveLauncher.exe";
    fs::create_directories(current_exe.parent_path());
    fs::copy_file("/bin/sleep", current_exe);
    testing::ChildProcess busy({current_exe.string(), "60"});
    testing::ChildProcess ended({"/bin/true"});
    ASSERT_EQ(ended.wait().exit_status, 0);

    const fs::path downloads = dir / "downloads";
    fs::create_directories(downloads);
    const fs::path marker = dir / "started";
    const std::string new_build = "#!/bin/sh\necho started > '" + marker.string() + "'\n";
    testing::write_file(downloads / "KestroveLauncher-1.2.0.exe", new_build);
    fs::permissions(downloads / "KestroveLauncher-1.2.0.exe", fs::perms::owner_read | fs::perms::owner_write);
    testing::write_file(downloads / "apply-update.cmd", "");
    ASSERT_TRUE(platform::start_update_script({downloads / "apply-update.cmd", static_cast<unsigned>(ended.pid()),
                                               downloads / "KestroveLauncher-1.2.0.exe", current_exe}));

    ASSERT_TRUE(testing::eventually([&] { return fs::exists(marker); })) << "the replaced launcher did not start";
    EXPECT_EQ(testing::read_file(current_exe), new_build);
    EXPECT_TRUE(testing::eventually([&] { return !fs::exists(downloads / "apply-update.sh"); }));
    EXPECT_FALSE(fs::exists(current_exe.string() + ".new"));
}

}  // namespace
}  // namespace kestrove

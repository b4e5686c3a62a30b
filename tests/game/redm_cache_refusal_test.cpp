/*
 * Checks that clean_redm_cache refuses while a process with a RedM name runs, and leaves the data
 * folder as it was. It also checks that other names do not block the clean. Each running process
 * is a copy of a sleeping program under the chosen name.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "cache_tree.h"
#include "process_runner.h"
#include "spawned_program.h"
#include "game/redm_cache.h"
#include "game_fixture.h"
#include "platform/process.h"

namespace kestrove {
namespace {

namespace fs = std::filesystem;
using testing::eventually;
using testing::fill_data_folder;
using testing::tree_listing;

// True once the platform's process list shows the child's pid.
bool listed(const testing::SpawnedProgram& child)
{
    for (const auto& process : platform::list_processes())
        if (process.pid == child.pid()) return true;
    return false;
}

// A copy of sleep under RedM's name, running until the test case ends.
struct RunningProgram {
    RunningProgram(const fs::path& folder, std::string_view name)
        : child(testing::copy_program(folder, name), {"60"})
    {
    }
    testing::SpawnedProgram child;
};

class RedmCacheRefusal : public testing::RedmMachine {};

TEST_F(RedmCacheRefusal, RefusesWhileRedmRunsAndTouchesNothing)
{
    open_log();
    const fs::path data = redm_data() / "RedM.app" / "data";
    fill_data_folder(data);
    const auto before = tree_listing(data);
    // All four names, in different letter cases, must block the clean; each is started on its own
    // in its own pass of the loop.
    for (const char* name : {"RedM.exe", "redm.EXE", "RedM_GTAProcess.exe", "REDM_x"}) {
        SCOPED_TRACE(name);
        const RunningProgram redm(root() / "bin" / name, name);
        // The clean must see the process, so the test waits until the process listing does.
        ASSERT_TRUE(eventually([&] { return listed(redm.child); }));
        const auto result = clean_redm_cache();
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error(), "Feche o RedM antes de limpar o cache.");
        EXPECT_EQ(tree_listing(data), before);
    }
    // A refused clean writes no summary line.
    EXPECT_EQ(log_text().find("Cache"), std::string::npos);
}

TEST_F(RedmCacheRefusal, OtherNamesDoNotStopTheClean)
{
    fill_data_folder(redm_data() / "RedM.app" / "data");
    const RunningProgram helper(root() / "bin", "RedMHelper.exe");
    const RunningProgram plain(root() / "bin2", "redm");
    ASSERT_TRUE(eventually([&] { return listed(helper.child) && listed(plain.child); }));
    // RedMHelper.exe and a bare redm still allow the full sixteen removals of a first clean.
    EXPECT_EQ(clean_redm_cache(), (CacheCleanSummary{16, 0, true}));
}

}  // namespace
}  // namespace kestrove

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/wait.h>

#include "cache_tree.h"
#include "game/redm_cache.h"
#include "game_fixture.h"
#include "platform/process.h"

extern char** environ;

namespace kestrove {
namespace {

namespace fs = std::filesystem;
using testing::eventually;
using testing::fill_data_folder;
using testing::tree_listing;

// A copy of sleep under another name, running until the test ends.
class RunningProgram {
public:
    RunningProgram(const fs::path& folder, const std::string& name)
    {
        fs::create_directories(folder);
        const fs::path program = folder / name;
        fs::copy_file("/bin/sleep", program);
        fs::permissions(program, fs::perms::owner_all);
        std::string arg0 = name, seconds = "60";
        char* argv[] = {arg0.data(), seconds.data(), nullptr};
        if (::posix_spawn(&pid_, program.c_str(), nullptr, nullptr, argv, environ) != 0) pid_ = -1;
    }
    ~RunningProgram()
    {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    bool listed() const
    {
        for (const auto& process : platform::list_processes())
            if (static_cast<int>(process.pid) == pid_) return true;
        return false;
    }

private:
    pid_t pid_ = -1;
};

class RedmCacheRefusal : public testing::RedmMachine {};

TEST_F(RedmCacheRefusal, RefusesWhileRedmRunsAndTouchesNothing)
{
    open_log();
    const fs::path data = redm_data() / "RedM.app" / "data";
    fill_data_folder(data);
    const auto before = tree_listing(data);
    for (const char* name : {"RedM.exe", "redm.EXE", "RedM_GTAProcess.exe", "REDM_x"}) {
        SCOPED_TRACE(name);
        const RunningProgram redm(root() / "bin" / name, name);
        ASSERT_TRUE(eventually([&] { return redm.listed(); }));
        const auto result = clean_redm_cache();
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error(), "Feche o RedM antes de limpar o cache.");
        EXPECT_EQ(tree_listing(data), before);
    }
    EXPECT_EQ(log_text().find("Cache"), std::string::npos);
}

TEST_F(RedmCacheRefusal, OtherNamesDoNotStopTheClean)
{
    fill_data_folder(redm_data() / "RedM.app" / "data");
    const RunningProgram helper(root() / "bin", "RedMHelper.exe");
    const RunningProgram plain(root() / "bin2", "redm");
    ASSERT_TRUE(eventually([&] { return helper.listed() && plain.listed(); }));
    EXPECT_EQ(clean_redm_cache(), (CacheCleanSummary{16, 0, true}));
}

}  // namespace
}  // namespace kestrove

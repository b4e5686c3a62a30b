// Files written whole before they take their name, and the sweep of what
// crashed writers left.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/file.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "platform/replace_file.h"
#include "platform/temp_file.h"
#include "temp_dir.h"

namespace kestrove::platform {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

// Sorting makes the comparisons independent of the order in which the directory lists its entries.
std::vector<std::string> names_in(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::ranges::sort(names);
    return names;
}

// A view over the text's own bytes, valid only as long as the text it was made from.
std::span<const std::uint8_t> bytes_of(std::string_view text)
{
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

bool has_unnamed_files(const fs::path& folder)
{
    // Probes O_TMPFILE support by opening an unnamed file in the folder; the file disappears when
    // it is closed.
    const int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

class TempFiles : public ::testing::Test {
protected:
    // value() throws if the folder cannot be opened or the file cannot be created, so the test
    // stops there.
    TempFile create(TempNaming naming = TempNaming::unnamed_where_possible)
    {
        return TempFile::create(open_folder(dir.path()).value(), 0600, naming).value();
    }

    TempDir dir;
};

TEST_F(TempFiles, AFileBeingWrittenHasNoNameWhereTheFileSystemAllowsIt)
{
    // On file systems without O_TMPFILE the file would have a visible name, so the listing checks
    // below could not hold.
    if (!has_unnamed_files(dir.path())) GTEST_SKIP() << "no O_TMPFILE on this file system";
    write_file(dir / "news.json", "old");
    {
        TempFile file = create();
        ASSERT_TRUE(file.write(bytes_of("new")));
        // While the new content is being written, only the old file shows up in the listing.
        EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"news.json"});
        ASSERT_TRUE(file.replace("news.json"));
    }
    // After replace there is still exactly one entry, and it now holds the new content.
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"news.json"});
    EXPECT_EQ(read_file(dir / "news.json"), "new");
    {
        // A file dropped without replace or place leaves no trace in the folder.
        TempFile abandoned = create();
        ASSERT_TRUE(abandoned.write(bytes_of("never placed")));
    }
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"news.json"});
}

TEST_F(TempFiles, ReplacingAndPlacingLeaveOnlyTheTargetInBothWays)
{
    // Both naming modes run in one folder; removing and recreating f makes each round start empty.
    for (bool named : {false, true}) {
        SCOPED_TRACE(named ? "named" : "unnamed");
        const TempNaming naming = named ? TempNaming::always_named : TempNaming::unnamed_where_possible;
        fs::remove_all(dir / "f");
        fs::create_directories(dir / "f");
        write_file(dir / "f" / "elsewhere", "keep me");
        // A symlink to elsewhere, so the test can check that placing over it replaces the link
        // itself and leaves its target alone.
        fs::create_symlink(dir / "f" / "elsewhere", dir / "f" / "link");
        ASSERT_TRUE(replace_file(dir / "f" / "stats.json", "{}", naming));
        // The second replace goes over an existing stats.json, and only its content must remain.
        ASSERT_TRUE(replace_file(dir / "f" / "stats.json", "{\"deaths\":1.0}", naming));

        auto folder = open_folder(dir / "f").value();
        TempFile placed = TempFile::create(folder, 0644, naming).value();
        ASSERT_TRUE(placed.write(bytes_of("plugin")));
        if (named) EXPECT_EQ(names_in(dir / "f").size(), 4u);  // the file's temporary name while it is written
        // The target name already exists as the symlink.
        ASSERT_TRUE(placed.place("link"));

        EXPECT_EQ(names_in(dir / "f"), (std::vector<std::string>{"elsewhere", "link", "stats.json"}));
        EXPECT_EQ(read_file(dir / "f" / "stats.json"), "{\"deaths\":1.0}");
        EXPECT_FALSE(fs::is_symlink(dir / "f" / "link"));  // replaced, not written through
        EXPECT_EQ(read_file(dir / "f" / "link"), "plugin");
        EXPECT_EQ(read_file(dir / "f" / "elsewhere"), "keep me");
    }
}

TEST_F(TempFiles, TheSweepRemovesOnlyWhatNoLiveWriterHolds)
{
    // A leftover's name has sixteen lowercase hex digits; the kept list shows that upper-case or
    // shorter digits do not match.
    const std::string leftover = ".kestrove-0123456789abcdef.tmp";
    write_file(dir / leftover, std::string(100'000, 'x'));  // a writer that died before the rename
    const std::vector<std::string> kept = {
        ".kestrove-0123456789ABCDEF.tmp",  // not a name the writers give
        ".kestrove-0123.tmp",
        "news.json",
        "news.json.Ab12Cd",
        ".hidden",
    };
    for (const auto& name : kept) write_file(dir / name, name);
    // A directory and a symlink with leftover-shaped names must both survive the sweep, and the
    // symlink's target must be untouched.
    fs::create_directories(dir / ".kestrove-00000000000000aa.tmp" / "inside");
    write_file(dir / "target", "outside");
    fs::create_symlink(dir / "target", dir / ".kestrove-00000000000000bb.tmp");

    // Another writer is in the middle of its file, under a temporary name.
    TempFile live = create(TempNaming::always_named);
    ASSERT_TRUE(live.write(bytes_of("in progress")));
    // A writer that died holding nothing; its lock went with it.
    {
        // The leftover is locked and its lock released again, so a lock that is no longer held
        // does not protect it.
        const int fd = ::open((dir / leftover).c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_EQ(::flock(fd, LOCK_EX), 0);
        ::close(fd);
    }

    remove_temp_leftovers(dir.path());

    EXPECT_FALSE(fs::exists(dir / leftover));
    for (const auto& name : kept) EXPECT_EQ(read_file(dir / name), name);
    EXPECT_TRUE(fs::is_directory(dir / ".kestrove-00000000000000aa.tmp" / "inside"));
    EXPECT_TRUE(fs::is_symlink(dir / ".kestrove-00000000000000bb.tmp"));
    EXPECT_EQ(read_file(dir / "target"), "outside");
    // The live writer finishes undisturbed.
    ASSERT_TRUE(live.replace("news.json"));
    EXPECT_EQ(read_file(dir / "news.json"), "in progress");
    // Expected survivors: the kept names, the directory, the symlink and its target; the live
    // writer's temporary name is gone once replace has consumed it.
    std::vector<std::string> left = kept;
    left.insert(left.end(), {".kestrove-00000000000000aa.tmp", ".kestrove-00000000000000bb.tmp", "target"});
    std::ranges::sort(left);
    EXPECT_EQ(names_in(dir.path()), left);
}

TEST_F(TempFiles, WritersAreNeverDisturbedByASweepRunningAlongside)
{
    // A sweep can come between a named file's creation and its lock; the
    // writer then finds its name gone and takes another, so no write fails.
    std::atomic<bool> stop{false};
    // Sweeps without pause until the writers finish, so many sweeps overlap with file creation.
    std::thread sweeper([&] {
        while (!stop) remove_temp_leftovers(dir.path());
    });
    int failures = 0;
    // 500 rounds give the race between creating a file and locking it many chances to occur.
    for (int round = 0; round < 500; ++round)
        if (!replace_file(dir / "stats.json", "round " + std::to_string(round), TempNaming::always_named)) ++failures;
    stop = true;
    sweeper.join();
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(read_file(dir / "stats.json"), "round 499");
    // Only stats.json remains, so every round's temporary name was consumed or swept.
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"stats.json"});
}

}  // namespace
}  // namespace kestrove::platform

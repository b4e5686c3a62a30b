// A process killed at random moments while it writes large caches, then one
// undisturbed launcher: the caches are whole documents and nothing else is
// left in their folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "launcher_copy.h"
#include "process_runner.h"
#include "records/records.h"
#include "spawned_program.h"

namespace kestrove {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::vector<std::string> names_in(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::ranges::sort(names);
    return names;
}

class CachesAfterCrashes : public ::testing::TestWithParam<const char*> {};

TEST_P(CachesAfterCrashes, AreWholeAndLeaveNothingBehind)
{
    testing::LauncherCopy copy;
    const fs::path cache = copy.app() / "cache";
    fs::create_directories(cache);
    const std::string mode = GetParam();

    // Whole caches first, so that the kills are judged by what they leave of
    // them: one writer runs until it has put both in place. The time that took
    // (a start and a round) is the span the kills are spread over, so that on
    // a loaded machine too they land in the writes and not all before them.
    const auto start = std::chrono::steady_clock::now();
    {
        testing::SpawnedProgram writer(CACHE_WRITE_PROBE_PATH, {cache.string(), mode});
        testing::eventually([&] { return fs::exists(cache / "stats.json") || writer.wait_for_end(0ms); }, 120s);
        ASSERT_TRUE(fs::exists(cache / "stats.json")) << "the first writer ended with " << writer.exit_code();
    }
    const auto round = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
    RecordProperty("first_round_ms", static_cast<int>(round.count() / 1000));

    // Fixed, so a failing sequence of moments can be tried again.
    std::mt19937 random(16);
    std::uniform_real_distribution<double> share_of_round(0, 1.5);
    int killed = 0;
    for (int attempt = 0; attempt < 60; ++attempt) {
        testing::SpawnedProgram writer(CACHE_WRITE_PROBE_PATH, {cache.string(), mode});
        std::this_thread::sleep_for(round * share_of_round(random));
        ::kill(static_cast<pid_t>(writer.pid()), SIGKILL);
        ASSERT_TRUE(writer.wait_for_end());
        // Ended by the kill, not by a failure of its own.
        if (writer.end_signal() == SIGKILL) ++killed;
        else ADD_FAILURE() << "the writer ended with " << writer.exit_code();
    }
    EXPECT_EQ(killed, 60);
    // What the launcher must sweep: named temporary files, and of unnamed ones
    // only those killed between being named and renamed.
    RecordProperty("entries_after_the_kills", static_cast<int>(names_in(cache).size()));

    testing::XvfbServer x;
    testing::ProcessResult ended;
    const auto closed = copy.run_and_close(x, ended);
    ASSERT_EQ(closed.exit_status, 0) << closed.err;
    EXPECT_EQ(ended.exit_status, 0) << ended.err;

    EXPECT_EQ(names_in(cache), (std::vector<std::string>{"news.json", "stats.json"}));
    const auto feed = read_news_feed(testing::read_file(cache / "news.json"));
    ASSERT_TRUE(feed) << feed.error();
    EXPECT_TRUE(feed->updatedAt.starts_with("round "));
    EXPECT_EQ(feed->news.size(), 1000u);
    const auto totals = read_scoreboard_totals(testing::read_file(cache / "stats.json"));
    ASSERT_TRUE(totals) << totals.error();
    EXPECT_EQ(totals->last_update.size(), 100'000u);
}

INSTANTIATE_TEST_SUITE_P(WrittenUnnamedOrNamed, CachesAfterCrashes, ::testing::Values("unnamed", "named"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

}  // namespace
}  // namespace kestrove

/*
 * Tests the job that fetches the county scoreboard totals. Each test routes a fake web server,
 * runs fetch_stats with a config holding the stats URL, then calls deliver() before checking
 * anything, so whatever the job handed back has been applied. A good response fills the window's
 * stat cards, rewrites stats.json in the cache directory and logs one success line. Any failure
 * only adds a log line: the cards, the cache file and the loop's pending work stay as they were.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "job_fixture.h"
#include "jobs/stats_job.h"
#include "records/records.h"
#include "window/ui_bridge.h"

namespace kestrove {
namespace {

using testing::read_file;
using testing::Response;
using testing::write_file;

// Snapshot of the four card texts plus the loaded flag. The defaulted == lets one EXPECT_EQ
// compare the whole window, and operator<< prints both sides when it fails.
struct Shown {
    std::string play_time, stories, missions, money;
    bool loaded;
    friend bool operator==(const Shown&, const Shown&) = default;
    friend std::ostream& operator<<(std::ostream& out, const Shown& s)
    {
        return out << s.play_time << " | " << s.stories << " | " << s.missions << " | " << s.money << " | " << s.loaded;
    }
};

class StatsJobTest : public testing::JobTest {
protected:
    // The news URL is only there to build a full config. After deliver() the loop has no pending
    // work, which the failure test checks per case.
    void run_job(std::string url)
    {
        fetch_stats(shared(config_for(web.url("/news.json"), url)), weak);
        deliver();
    }
    Shown shown() const
    {
        return {window->stat_play_time(), window->stat_stories(), window->stat_missions(), window->stat_money_spent(),
                window->stats_loaded()};
    }
};

TEST_F(StatsJobTest, PostsTheFixedQueryThenShowsAndKeepsTheTotals)
{
    // The numbers are picked to show rounding: 3999.5 is shown as "4.000", and 1e3 comes back as
    // 1000.0 in the cache. The escaped quotes in last_update must survive into the cache file.
    web.route("/api", Response::json(R"({"success":true,"totals":{"total_play_time_minutes":1234567.5,)"
                                     R"("histories_created":42,"money_spent":3999.5,"deaths":7,)"
                                     R"("animals_killed":1e3,"missions_completed":10,"last_update":"ontem \"18h\""}})"));
    run_job(web.url("/api"));

    const auto requests = web.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].header("Content-Type"), "application/json");
    // The query is the same for every call: the response plays no part in it, and discordId is
    // always "0".
    EXPECT_EQ(requests[0].body, R"({"action":"getScoreboardData","discordId":"0"})");
    EXPECT_EQ(requests[0].header("User-Agent"), "KestroveLauncher/1.0");

    // 1234567.5 minutes are 20576.125 hours.
    EXPECT_EQ(shown(), (Shown{"20.576", "42", "10", "4.000", true}));
    // Every total is written back as a double, so the integer 42 becomes 42.0.
    EXPECT_EQ(read_file(stats_cache_path()),
              R"({"total_play_time_minutes":1234567.5,"histories_created":42.0,"money_spent":3999.5,"deaths":7.0,)"
              R"("animals_killed":1000.0,"missions_completed":10.0,"last_update":"ontem \"18h\""})");
    EXPECT_EQ(cache_files(), (std::vector<std::filesystem::path>{"stats.json"}));
    EXPECT_EQ(log(), (std::vector<std::string>{"Estatísticas do condado atualizadas."}));
}

// The job's wait is its parameter (the real one is pinned with the other
// requests' in RequestTimeouts).
TEST_F(StatsJobTest, ASilentServerFailsTheFetchOnceItsTimeOutRunsOut)
{
    Response silent;
    silent.hang = true;
    web.route("/api", silent);
    const auto start = std::chrono::steady_clock::now();
    // The third argument is the job's timeout. The hanging route never answers, so the fetch can
    // only end when 500 ms run out.
    fetch_stats(shared(config_for(web.url("/news.json"), web.url("/api"))), weak, std::chrono::milliseconds(500));
    // Long before the real 30 s.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    deliver();
    EXPECT_EQ(log(), (std::vector<std::string>{"Estatísticas indisponíveis: Falha ao buscar estatísticas: "
                                               "error sending request for url (" + web.url("/api") + ")"}));
    EXPECT_FALSE(window->stats_loaded());
}

TEST_F(StatsJobTest, TotalsWithEveryFieldAbsentShowZeros)
{
    // Absent totals count as zero, and an absent last_update is cached as an empty string.
    web.route("/api", Response::json(R"({"success":true,"totals":{}})"));
    run_job(web.url("/api"));
    EXPECT_EQ(shown(), (Shown{"0", "0", "0", "0", true}));
    EXPECT_EQ(read_file(stats_cache_path()),
              R"({"total_play_time_minutes":0.0,"histories_created":0.0,"money_spent":0.0,"deaths":0.0,)"
              R"("animals_killed":0.0,"missions_completed":0.0,"last_update":""})");
}

TEST_F(StatsJobTest, HugeMoneySaturates)
{
    // -1e19 is below the smallest 64-bit integer, so the shown value is clamped to that minimum
    // with dot grouping.
    web.route("/api", Response::json(R"({"success":true,"totals":{"money_spent":-1e19}})"));
    run_job(web.url("/api"));
    EXPECT_EQ(window->stat_money_spent(), "-9.223.372.036.854.775.808");
}

TEST_F(StatsJobTest, FailuresAreOnlyLogged)
{
    const std::string cached = R"({"total_play_time_minutes":600.0,"histories_created":5.0,"money_spent":1.0,)"
                               R"("deaths":0.0,"animals_killed":0.0,"missions_completed":2.0,"last_update":""})";
    // The cache and the window are seeded with earlier totals. 600 minutes show as "10" hours, and
    // every failing case must leave this state untouched.
    write_file(stats_cache_path(), cached);
    apply_stats(*window, *read_scoreboard_totals(cached));
    const Shown before = shown();
    ASSERT_EQ(before, (Shown{"10", "5", "2", "1", true}));

    // The routes fail in order: success false, success missing, totals null, totals missing, a
    // non-boolean success, and HTTP 500.
    web.route("/refused", Response::json(R"({"success":false,"totals":{"deaths":1}})"));
    web.route("/silent", Response::json(R"({"totals":{"deaths":1}})"));
    web.route("/null", Response::json(R"({"success":true,"totals":null})"));
    web.route("/nothing", Response::json(R"({"success":true})"));
    web.route("/number", Response::json(R"({"success":1,"totals":{}})"));
    web.route("/error", Response::json("{}", 500, "Internal Server Error"));
    // The parser's own message is used here, so the expected line does not depend on its wording.
    const std::string reader_error = read_scoreboard_response(R"({"success":1,"totals":{}})").error();
    const struct {
        std::string url;
        std::string logged;
    } cases[] = {
        {web.url("/refused"), "Estatísticas indisponíveis: API de estatísticas retornou erro."},
        {web.url("/silent"), "Estatísticas indisponíveis: API de estatísticas retornou erro."},
        {web.url("/null"), "Estatísticas indisponíveis: Resposta sem dados."},
        {web.url("/nothing"), "Estatísticas indisponíveis: Resposta sem dados."},
        {web.url("/number"), "Estatísticas indisponíveis: Estatísticas em formato inválido: " + reader_error},
        {web.url("/error"), "Estatísticas indisponíveis: Falha ao buscar estatísticas: HTTP status server error "
                            "(500 Internal Server Error) for url (" + web.url("/error") + ")"},
        {game.url("/api"), "Estatísticas indisponíveis: URL de estatísticas precisa ser HTTPS."},
    };
    // The log grows by one line per case. The last case uses the game server's URL, which is
    // refused as non-HTTPS before any connection is opened.
    std::vector<std::string> expected_log;
    for (const auto& c : cases) {
        run_job(c.url);
        expected_log.push_back(c.logged);
        EXPECT_EQ(log(), expected_log) << c.url;
        EXPECT_EQ(shown(), before) << c.url;
        EXPECT_EQ(read_file(stats_cache_path()), cached) << c.url;
        EXPECT_EQ(loop->pending(), 0u) << c.url;
    }
    EXPECT_EQ(game.connections(), 0);
}

TEST_F(StatsJobTest, FailedCacheWriteIsLoggedAndTheTotalsStillShown)
{
    // A directory at the cache path makes the write fail. The error is logged first and the totals
    // are still shown.
    std::filesystem::create_directories(stats_cache_path());
    web.route("/api", Response::json(R"({"success":true,"totals":{"histories_created":3}})"));
    run_job(web.url("/api"));
    EXPECT_EQ(window->stat_stories(), "3");
    EXPECT_EQ(log(), (std::vector<std::string>{"Falha ao gravar cache de estatísticas: Is a directory (os error 21)",
                                               "Estatísticas do condado atualizadas."}));
}

TEST(ApplyStats, ShowsHoursUnderThePlayTimeCard)
{
    MainWindow window;
    ScoreboardTotals totals;
    totals.total_play_time_minutes = 90;  // 1.5 hours round up
    totals.histories_created = 1500;
    totals.missions_completed = 2;
    totals.money_spent = 1234567.5;
    totals.deaths = 99;
    // 1500 and 1234567.5 show the dot grouping, with money rounded to "1.234.568". Deaths has no
    // card among the shown values.
    apply_stats(window, totals);
    EXPECT_EQ(window.stat_play_time(), "2");
    EXPECT_EQ(window.stat_stories(), "1.500");
    EXPECT_EQ(window.stat_missions(), "2");
    EXPECT_EQ(window.stat_money_spent(), "1.234.568");
    EXPECT_TRUE(window.stats_loaded());
}

}  // namespace
}  // namespace kestrove

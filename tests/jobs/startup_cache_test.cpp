// The cached news and statistics shown at start-up, and how the jobs'
// results replace them or leave them standing.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/startup.h"
#include "hostile_file.h"
#include "job_fixture.h"
#include "jobs/news_job.h"
#include "jobs/server_status_job.h"
#include "jobs/stats_job.h"
#include "platform/file.h"
#include "process_runner.h"
#include "records/stats_format.h"

namespace kestrove {
namespace {

using testing::read_file;
using testing::Response;
using testing::write_file;

struct Seen {
    std::vector<NewsRow> rows;
    std::string news_status;
    std::string play_time;
    std::string stories;
    bool stats_loaded = false;
    std::string server_status;
};

// Shows the cached state as the window is built from it, then what the
// deliveries made of it.
class SnapshotToolkit final : public UiToolkit {
public:
    explicit SnapshotToolkit(testing::FakeEventLoop& loop) : loop_(loop) {}
    Seen when_built;
    Seen after_deliveries;

    std::expected<std::shared_ptr<MainWindow>, std::string> create_window(const FirstState& first_state) override
    {
        auto window = std::make_shared<MainWindow>();
        first_state(*window);
        when_built = snapshot(*window);
        return window;
    }

    std::expected<void, std::string> run(MainWindow& window) override
    {
        loop_.run_pending();
        after_deliveries = snapshot(window);
        return {};
    }

private:
    static Seen snapshot(const MainWindow& window)
    {
        return {window.news_items() ? *window.news_items() : std::vector<NewsRow>{},
                window.news_status(),
                window.stat_play_time(),
                window.stat_stories(),
                window.stats_loaded(),
                window.server_status()};
    }
    testing::FakeEventLoop& loop_;
};

class StartupCacheTest : public testing::JobTest {
protected:
    // The real jobs, given this test's addresses instead of the configuration's.
    Seen start(const std::string& news_url, const std::string& stats_url)
    {
        const SharedConfig config = shared(config_for(news_url, stats_url));
        StartupJobs jobs;
        jobs.news = [config](SharedConfig, WeakWindow w) { fetch_news(config, w); };
        jobs.stats = [config](SharedConfig, WeakWindow w) { fetch_stats(config, w); };
        jobs.version_check = [](SharedConfig, SharedPendingUpdate, WeakWindow) {};
        jobs.server_status = [config](std::string, WeakWindow w) { fetch_server_status(config->serverAddress, w); };
        SnapshotToolkit toolkit(*loop);
        const auto inline_thread = [](std::function<void()> body) -> std::expected<void, std::string> {
            body();
            return {};
        };
        const LaunchOutcome outcome = run_launcher(toolkit, jobs, inline_thread);
        EXPECT_EQ(outcome.exit_status, 0);
        cached = toolkit.when_built;
        return toolkit.after_deliveries;
    }

    Seen cached;
    const std::string cached_news = R"({"updatedAt":"ontem","news":[{"date":"d","title":"Guardada","body":"b"}]})";
    const std::string cached_stats =
        R"({"total_play_time_minutes":600.0,"histories_created":5.0,"money_spent":1.0,"deaths":0.0,)"
        R"("animals_killed":0.0,"missions_completed":2.0,"last_update":""})";
};

TEST_F(StartupCacheTest, FirstRunShowsEmptyStatesUntilTheJobsDeliver)
{
    game.route("/dynamic.json", Response::json(R"({"clients":1,"sv_maxclients":2})"));
    const Seen seen = start("https://127.0.0.1:1/news.json", "https://127.0.0.1:1/api");
    EXPECT_TRUE(cached.rows.empty());
    EXPECT_EQ(cached.news_status, "");
    EXPECT_FALSE(cached.stats_loaded);
    EXPECT_EQ(cached.server_status, "");
    EXPECT_EQ(seen.news_status, "offline — sem notícias");
    EXPECT_FALSE(seen.stats_loaded);
    EXPECT_EQ(seen.server_status, "1 / 2 jogadores online");
    EXPECT_FALSE(std::filesystem::exists(news_cache_path()));
    EXPECT_FALSE(std::filesystem::exists(stats_cache_path()));
}

TEST_F(StartupCacheTest, CachedDocumentsStayWhenTheJobsFail)
{
    write_file(news_cache_path(), cached_news);
    write_file(stats_cache_path(), cached_stats);
    const Seen seen = start("https://127.0.0.1:1/news.json", "https://127.0.0.1:1/api");

    const std::vector<NewsRow> rows{{"Guardada", "d", "b"}};
    EXPECT_EQ(cached.rows, rows);
    EXPECT_EQ(cached.news_status, "atualizado em ontem");
    EXPECT_EQ(cached.play_time, "10");
    EXPECT_TRUE(cached.stats_loaded);
    EXPECT_EQ(seen.rows, rows);
    EXPECT_EQ(seen.news_status, "atualizado em ontem");
    EXPECT_EQ(seen.stories, "5");
    EXPECT_EQ(read_file(news_cache_path()), cached_news);
    EXPECT_EQ(read_file(stats_cache_path()), cached_stats);
}

TEST_F(StartupCacheTest, DownloadsReplaceTheCachedDocuments)
{
    write_file(news_cache_path(), cached_news);
    write_file(stats_cache_path(), cached_stats);
    const std::string fresh = R"({"news":[{"title":"Nova"},{"title":"Outra"}]})";
    web.route("/news.json", Response::json(fresh));
    web.route("/api", Response::json(R"({"success":true,"totals":{"histories_created":8}})"));
    const Seen seen = start(web.url("/news.json"), web.url("/api"));

    EXPECT_EQ(seen.rows, (std::vector<NewsRow>{{"Nova", "", ""}, {"Outra", "", ""}}));
    EXPECT_EQ(seen.news_status, "atualizado em ontem");  // the fresh feed has no updatedAt
    EXPECT_EQ(seen.stories, "8");
    EXPECT_EQ(seen.play_time, "0");
    EXPECT_EQ(read_file(news_cache_path()), fresh);
}

// The real jobs, each on a thread of its own and each given a first frame of
// its own: a deferred future, so the job's wait for it runs, on the job's
// thread, a body that marks the job as waiting and holds it until the test
// lets the frame come. The test sees each job reach its wait, and what the
// servers were asked by then, without a window of time in which a job that
// does not wait would have to show itself.
class HeldFrames {
public:
    using Job = std::function<void(std::shared_future<void> window_shown)>;

    HeldFrames() = default;
    HeldFrames(const HeldFrames&) = delete;
    HeldFrames& operator=(const HeldFrames&) = delete;
    // Jobs still held when the test ends early are let go, so their threads end.
    ~HeldFrames() { show_the_frame(); }

    void start(std::string name, const Job& job)
    {
        auto& held = held_.emplace_back(std::make_unique<Held>());
        held->name = std::move(name);
        held->run = std::async(std::launch::async, job, held->frame);
    }

    // Every job is waiting for its frame or has ended without it; false when
    // one did neither within the bound.
    bool all_waiting_or_ended()
    {
        return testing::eventually(
            [&] {
                return std::ranges::all_of(held_, [](const auto& held) { return held->waiting() || held->ended(); });
            },
            std::chrono::seconds(30));
    }

    // The jobs that ran without waiting for their frame.
    std::vector<std::string> not_waiting() const
    {
        std::vector<std::string> names;
        for (const auto& held : held_)
            if (!held->waiting()) names.push_back(held->name);
        return names;
    }

    void show_the_frame()
    {
        for (const auto& held : held_) held->show();
    }

    void wait_for_the_jobs()
    {
        for (const auto& held : held_) held->run.get();
    }

private:
    struct Held {
        std::string name;
        std::promise<void> reached;
        std::shared_future<void> waited = reached.get_future().share();
        std::promise<void> drawn;
        std::shared_future<void> shown = drawn.get_future().share();
        std::once_flag once;
        std::shared_future<void> frame = std::async(std::launch::deferred, [this] {
                                             reached.set_value();
                                             shown.wait();
                                         }).share();
        std::future<void> run;  // destroyed first: joins the job's thread

        bool waiting() const { return waited.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }
        bool ended() const { return run.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }
        void show()
        {
            std::call_once(once, [this] { drawn.set_value(); });
        }
    };
    std::vector<std::unique_ptr<Held>> held_;
};

// Given the window's first frame to wait for, none of the four real jobs asks
// anything of any server before it; then they run as ever.
TEST_F(StartupCacheTest, TheRealJobsAskNothingBeforeTheWindowIsShown)
{
    web.route("/news.json", Response::json(R"({"news":[{"title":"Nova"}]})"));
    web.route("/api", Response::json(R"({"success":true,"totals":{"histories_created":8}})"));
    web.route("/version.json",
              Response::json(R"({"version":"99.0.0","downloadUrl":"https://127.0.0.1:9/k.exe","sha256":"00"})"));
    game.route("/dynamic.json", Response::json(R"({"clients":1,"sv_maxclients":2})"));
    LauncherConfig settings = config_for(web.url("/news.json"), web.url("/api"));
    settings.updateUrl = web.url("/version.json");
    const SharedConfig config = shared(std::move(settings));
    const auto pending = std::make_shared<PendingUpdate>();
    const WeakWindow to = weak;

    HeldFrames held;
    held.start("news", [=](auto frame) { StartupJobs::real(frame).news(config, to); });
    held.start("stats", [=](auto frame) { StartupJobs::real(frame).stats(config, to); });
    held.start("version_check", [=](auto frame) { StartupJobs::real(frame).version_check(config, pending, to); });
    held.start("server_status", [=](auto frame) { StartupJobs::real(frame).server_status(config->serverAddress, to); });

    ASSERT_TRUE(held.all_waiting_or_ended());
    EXPECT_EQ(held.not_waiting(), std::vector<std::string>{});
    EXPECT_TRUE(web.requests().empty());
    EXPECT_TRUE(game.requests().empty());

    held.show_the_frame();
    held.wait_for_the_jobs();
    deliver();
    std::vector<std::string> asked;
    for (const auto& request : web.requests()) asked.push_back(request.method + " " + request.target);
    std::ranges::sort(asked);
    EXPECT_EQ(asked, (std::vector<std::string>{"GET /news.json", "GET /version.json", "POST /api"}));
    EXPECT_EQ(game.requests().size(), 1u);
    EXPECT_EQ(window->news_row_count(), 1u);
    EXPECT_EQ(window->stat_stories(), "8");
    EXPECT_TRUE(window->update_available());
    EXPECT_EQ(window->server_status(), "1 / 2 jogadores online");
}

// A served body within its bound can decode to a longer text, and the
// statistics cache holds more than the API sent; whatever a job keeps as a
// cache, the next start must be able to read and show.
TEST_F(StartupCacheTest, WhatTheJobsCacheTheNextStartShows)
{
    constexpr std::size_t mib = std::size_t{1} << 20;
    const auto served = [](std::string body, const char* content_type) {
        Response response;
        response.body = std::move(body);
        response.headers = {{"Content-Type", content_type}};
        return response;
    };
    const std::string news_prefix = R"({"news":[{"title":")";
    const std::string news_suffix = R"("}]})";
    const std::string stats_prefix = R"({"success":true,"totals":{"last_update":")";
    const std::string stats_suffix = R"("}})";
    const struct {
        const char* name;
        Response news;
        Response stats;
        bool news_shown;
        bool stats_shown;
        std::vector<std::string> logged;
    } cases[] = {
        {"12 MiB of accented letters in windows-1252",
         served(news_prefix + std::string(12 * mib, '\xE9') + news_suffix, "application/json; charset=iso-8859-1"),
         served(stats_prefix + std::string(10 * mib, '\xE7') + stats_suffix, "application/json; charset=iso-8859-1"),
         false, false,
         {"Notícias indisponíveis: Falha ao ler resposta: resposta maior que o limite de 16 MiB",
          "Estatísticas indisponíveis: Falha ao ler resposta: resposta maior que o limite de 16 MiB"}},
        {"texts just within the bound once decoded",
         served(news_prefix + std::string((16 * mib - news_prefix.size() - news_suffix.size()) / 2, '\xE9') +
                    news_suffix,
                "application/json; charset=iso-8859-1"),
         served(stats_prefix + std::string(8 * mib - 128, '\xE7') + stats_suffix, "application/json; charset=iso-8859-1"),
         true, true, {}},
        // The statistics cache names every total, so it is longer than an
        // answer that names only the date.
        {"a statistics answer at the bound",
         served(news_prefix + news_suffix, "application/json"),
         served(stats_prefix + std::string(16 * mib - stats_prefix.size() - stats_suffix.size(), 'x') + stats_suffix,
                "application/json"),
         true, false,
         {"Falha ao gravar cache de estatísticas: arquivo maior que o limite de 16 MiB"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(app_dir() / "cache");
        web.route("/news.json", c.news);
        web.route("/api", c.stats);
        const auto before = log().size();
        const Seen fetched = start(web.url("/news.json"), web.url("/api"));
        const auto lines = log();
        std::vector<std::string> logged;
        for (auto line = lines.begin() + static_cast<std::ptrdiff_t>(before); line != lines.end(); ++line)
            if (line->starts_with("Notícias indisponíveis") || line->starts_with("Estatísticas indisponíveis") ||
                line->starts_with("Falha ao gravar cache"))
                logged.push_back(*line);
        EXPECT_EQ(logged, c.logged);
        EXPECT_EQ(!fetched.rows.empty(), c.news_shown);
        EXPECT_EQ(std::filesystem::exists(news_cache_path()), c.news_shown);
        EXPECT_EQ(std::filesystem::exists(stats_cache_path()), c.stats_shown);

        start("https://127.0.0.1:1/news.json", "https://127.0.0.1:1/api");
        EXPECT_EQ(cached.rows, fetched.rows);
        EXPECT_EQ(cached.stats_loaded, c.stats_shown);
    }
}

// The start-up reads a cache as long as the read bound, so a cache of exactly
// that size is written and shown at the next start; one byte more is not
// written, and the older cache stays.
TEST_F(StartupCacheTest, AStatisticsCacheOfExactlyTheReadBoundIsWrittenAndOneByteMoreIsNot)
{
    // The cache names all seven totals, the answer only two of them.
    ScoreboardTotals answered;
    answered.histories_created = 8;
    const std::size_t around_the_date = write_stats_json(answered).size();
    const struct {
        const char* name;
        std::size_t cache_size;
        bool written;
    } cases[] = {
        {"at the bound", platform::largest_read_file, true},
        {"one byte past", platform::largest_read_file + 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write_file(stats_cache_path(), cached_stats);
        const std::string date(c.cache_size - around_the_date, 'x');
        web.route("/api", Response::json(R"({"success":true,"totals":{"histories_created":8,"last_update":")" + date +
                                         R"("}})"));
        const auto before = log().size();
        start("https://127.0.0.1:1/news.json", web.url("/api"));
        const auto lines = log();
        const std::vector<std::string> added(lines.begin() + static_cast<std::ptrdiff_t>(before), lines.end());
        EXPECT_EQ(std::ranges::count(added, "Falha ao gravar cache de estatísticas: arquivo maior que o limite de 16 MiB"),
                  c.written ? 0 : 1);
        if (c.written) {
            EXPECT_EQ(std::filesystem::file_size(stats_cache_path()), c.cache_size);
        } else {
            // Not compared with EXPECT_EQ, which would print 16 MiB.
            const std::string kept = read_file(stats_cache_path());
            EXPECT_TRUE(kept == cached_stats) << "a cache of " << kept.size() << " bytes";
        }

        start("https://127.0.0.1:1/news.json", "https://127.0.0.1:1/api");
        EXPECT_TRUE(cached.stats_loaded);
        EXPECT_EQ(cached.stories, c.written ? "8" : "5");
    }
}

TEST_F(StartupCacheTest, CachesWithTrailingTextOrBadBytesAreNotShown)
{
    const struct {
        std::string news;
        std::string stats;
    } cases[] = {
        {cached_news + "\n{}", cached_stats + " x"},
        {"{\"updatedAt\":\"\xFF\"}", "{\"last_update\":\"\xC3\"}"},
        {"", ""},
    };
    for (const auto& c : cases) {
        write_file(news_cache_path(), c.news);
        write_file(stats_cache_path(), c.stats);
        start("https://127.0.0.1:1/news.json", "https://127.0.0.1:1/api");
        EXPECT_TRUE(cached.rows.empty()) << c.news;
        EXPECT_EQ(cached.news_status, "") << c.news;
        EXPECT_FALSE(cached.stats_loaded) << c.stats;
    }
    // Blanks after the document are allowed.
    write_file(stats_cache_path(), cached_stats + " \n\t");
    start("https://127.0.0.1:1/news.json", "https://127.0.0.1:1/api");
    EXPECT_TRUE(cached.stats_loaded);
}

// No exception from reading may escape and nothing may wait or fill the
// memory: whatever stands at the caches' names is passed over silently.
TEST_F(StartupCacheTest, HostileCachesArePassedOverSilently)
{
    for (testing::HostileKind kind : testing::all_hostile_kinds()) {
        SCOPED_TRACE(testing::hostile_kind_name(kind));
        testing::make_hostile(news_cache_path(), kind);
        testing::make_hostile(stats_cache_path(), kind);
        const auto before = log().size();
        start("https://127.0.0.1:1/news.json", "https://127.0.0.1:1/api");
        EXPECT_TRUE(cached.rows.empty());
        EXPECT_FALSE(cached.stats_loaded);
        const auto lines = log();
        const std::vector<std::string> added(lines.begin() + static_cast<std::ptrdiff_t>(before), lines.end());
        EXPECT_EQ(std::ranges::count_if(added, [](const std::string& line) {
                      return line.starts_with("Notícias indisponíveis") || line.starts_with("Estatísticas indisponíveis");
                  }),
                  2);
        // The banner, the three jobs' failures and the closing line: nothing about the caches.
        ASSERT_EQ(added.size(), 5u);
        EXPECT_EQ(added.front(), testing::started_message());
        EXPECT_EQ(added.back(), "Launcher encerrado.");
    }
}

TEST_F(StartupCacheTest, ACachedFeedOfMillionsOfItemsShowsTheFirstThousand)
{
    // A whole 16 MiB cache of empty items: millions of them.
    std::string feed = R"({"news":[{"title":"primeira"})";
    while (feed.size() < (std::size_t{16} << 20) - 8) feed += ",{}";
    feed += "]}";
    const std::uint64_t items = (feed.size() - std::string(R"({"news":[{"title":"primeira"}]})").size()) / 3 + 1;
    write_file(news_cache_path(), feed);
    start("https://127.0.0.1:1/news.json", "https://127.0.0.1:1/api");
    ASSERT_EQ(cached.rows.size(), 1000u);
    EXPECT_EQ(cached.rows.front().title, "primeira");
    const auto lines = log();
    EXPECT_EQ(std::ranges::count(lines, "Feed de notícias com mais de 1000 itens: " + std::to_string(items - 1000) +
                                            " item(ns) descartado(s)."),
              1);
    EXPECT_EQ(read_file(news_cache_path()), feed);  // the cache itself is left as it was
}

}  // namespace
}  // namespace kestrove

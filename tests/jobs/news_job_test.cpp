/*
 * Tests the news job end to end against the fixture's loopback HTTPS server. fetch_news downloads
 * the feed named in the config and posts its result, and deliver() then runs that result on the
 * test thread, so the window, the cache file at news_cache_path() and the app log can be checked
 * after each run. A successful run replaces the window's rows, keeps the served text as the cache
 * and logs one line. A failure logs its cause and leaves the window and the cache as they were.
 * Some cases start from a feed put on screen through show_cached, and two run the job on threads
 * of their own before delivering.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "job_fixture.h"
#include "jobs/news_job.h"
#include "records/records.h"
#include "window/ui_bridge.h"

namespace kestrove {
namespace {

using namespace std::chrono_literals;
using testing::read_file;
using testing::Response;
using testing::write_file;

// A feed of three items with an updatedAt; a successful run must keep exactly this text as the
// cache and show its items in order.
const std::string three_news =
    R"({"updatedAt":"hoje 18h","news":[)"
    R"({"date":"01/05","title":"Nova cidade","body":"Chegou Blackwater."},)"
    R"({"date":"02/05","title":"Evento","body":"Corrida às 20h."},)"
    R"({"date":"03/05","title":"Manutenção","body":"Servidor fora às 4h."}]})";

class NewsJobTest : public testing::JobTest {
protected:
    // Address of the feed route on the HTTPS test server, which each test routes before it runs
    // the job.
    std::string news_url() const { return web.url("/news.json"); }
    // Calls fetch_news on the test thread with a config built from url, then runs what it posted
    // to the loop; the statistics address is there only to complete the config.
    void run_job(std::string url)
    {
        fetch_news(shared(config_for(url, web.url("/stats"))), weak);
        deliver();
    }
    // Puts a feed on screen the way a cached one would be: it writes the cache file, parses the
    // text with the same reader the job uses and applies the result, so later checks can tell
    // whether a run replaced it or kept it. A failing ASSERT here returns only from this helper.
    void show_cached(const std::string& text)
    {
        write_file(news_cache_path(), text);
        auto feed = read_news_feed(text);
        ASSERT_TRUE(feed) << feed.error();
        apply_news_feed(*window, *feed);
    }
    // A window with no news model yet reads as no rows.
    std::vector<NewsRow> rows() const { return window->news_items() ? *window->news_items() : std::vector<NewsRow>{}; }
};

TEST_F(NewsJobTest, ShowsKeepsAndLogsTheDownloadedFeed)
{
    web.route("/news.json", Response::json(three_news));
    run_job(news_url());

    EXPECT_EQ(rows(), (std::vector<NewsRow>{{"Nova cidade", "01/05", "Chegou Blackwater."},
                                            {"Evento", "02/05", "Corrida às 20h."},
                                            {"Manutenção", "03/05", "Servidor fora às 4h."}}));
    EXPECT_EQ(window->news_status(), "atualizado em hoje 18h");
    EXPECT_EQ(read_file(news_cache_path()), three_news);
    EXPECT_EQ(cache_files(), (std::vector<std::filesystem::path>{"news.json"}));  // no temporary file left
    EXPECT_EQ(log(), (std::vector<std::string>{"Notícias atualizadas (3 item(ns))."}));
    // The request carries the launcher's User-Agent.
    EXPECT_EQ(web.requests().at(0).header("User-Agent"), "KestroveLauncher/1.0");
}

TEST_F(NewsJobTest, AFeedOfManyItemsShowsTheFirstThousandAndKeepsItsText)
{
    std::string many = R"({"news":[)";
    // Builds 1500 items whose titles are their indexes, with a comma before every item but the
    // first.
    for (int i = 0; i < 1500; ++i) many += (i ? "," : "") + std::string(R"({"title":")") + std::to_string(i) + R"("})";
    many += "]}";
    web.route("/news.json", Response::json(many));
    run_job(news_url());

    // Only the first 1000 are shown, titles 0 to 999; the 500 left over are counted in a log line
    // that comes before the update line.
    ASSERT_EQ(rows().size(), 1000u);
    EXPECT_EQ(rows().front().title, "0");
    EXPECT_EQ(rows().back().title, "999");
    EXPECT_EQ(read_file(news_cache_path()), many);  // kept as served: the next start cuts it again
    EXPECT_EQ(log(), (std::vector<std::string>{"Feed de notícias com mais de 1000 itens: 500 item(ns) descartado(s).",
                                               "Notícias atualizadas (1000 item(ns))."}));
}

TEST_F(NewsJobTest, TextsOfAnyLengthWithinTheLimitAreShownAndKeptAsServed)
{
    // The window holds them whole; what a card shows of them is the card's business.
    const std::string title(4 << 20, 'W');
    // The title is 4 MiB and the body at least 8 MiB, over 12 MiB together, which is still under
    // the 16 MiB response limit that the failure cases log.
    std::string body;
    while (body.size() < (8 << 20)) body += "Os fazendeiros de Valentine pagam em dobro pelo milho. ";
    const std::string served = R"({"news":[{"date":"12/05","title":")" + title + R"(","body":")" + body + R"("}]})";
    web.route("/news.json", Response::json(served));
    run_job(news_url());

    EXPECT_EQ(rows(), (std::vector<NewsRow>{{title, "12/05", body}}));
    EXPECT_EQ(read_file(news_cache_path()), served);
    EXPECT_EQ(log(), (std::vector<std::string>{"Notícias atualizadas (1 item(ns))."}));
}

TEST_F(NewsJobTest, KeepsTheDecodedTextWithoutMark)
{
    // Each case gives a Content-Type, a raw body and the text the cache must hold after decoding:
    // the first declares a Latin-1 charset, and the second starts with the UTF-8 byte order mark,
    // which the kept text lacks.
    const struct {
        const char* content_type;
        std::string body;
        std::string kept;
    } cases[] = {
        {"application/json; charset=iso-8859-1", "{\"news\":[{\"title\":\"Not\xED" "cias\"}]}",
         "{\"news\":[{\"title\":\"Notícias\"}]}"},
        {"application/json", "\xEF\xBB\xBF{\"updatedAt\":\"j\xC3\xA1\"}", "{\"updatedAt\":\"já\"}"},
    };
    for (const auto& c : cases) {
        Response response;
        response.headers = {{"Content-Type", c.content_type}};
        response.body = c.body;
        web.route("/news.json", response);
        run_job(news_url());
        EXPECT_EQ(read_file(news_cache_path()), c.kept) << c.content_type;
    }
    // The last case's feed has no news list, so after it the rows are empty and the status comes
    // from its updatedAt.
    EXPECT_EQ(rows().size(), 0u);
    EXPECT_EQ(window->news_status(), "atualizado em já");
}

TEST_F(NewsJobTest, EmptyFeedReplacesRowsAndKeepsTheStatus)
{
    show_cached(R"({"updatedAt":"ontem","news":[{"title":"Antiga"}]})");
    const auto cached_model = window->news_items();
    web.route("/news.json", Response::json(R"({"news":[]})"));
    run_job(news_url());

    EXPECT_NE(window->news_items(), cached_model);  // a new model, not the old one changed
    EXPECT_EQ(rows().size(), 0u);
    // The new feed has no updatedAt, so the status shown before stays.
    EXPECT_EQ(window->news_status(), "atualizado em ontem");
    EXPECT_EQ(log(), (std::vector<std::string>{"Notícias atualizadas (0 item(ns))."}));
}

TEST_F(NewsJobTest, FailuresAreLoggedAndLeaveCacheAndWindowAlone)
{
    const std::string cached = R"({"updatedAt":"ontem","news":[{"date":"d","title":"Guardada","body":"b"}]})";
    // A body that stops inside the news list, so the reader rejects it.
    web.route("/broken.json", Response::json(R"({"news":[)"));
    web.route("/missing.json", Response::json("{}", 404, "Not Found"));
    web.route("/down.json", Response::json("{}", 503, "Service Unavailable"));
    // Redirects to the plain HTTP game server; the job does not follow it, and the last check
    // confirms the game server was never asked.
    web.route("/plain.json", Response::redirect(game.url("/news.json")));
    Response cut = Response::json(R"({"news":[)");
    // The header promises 50 bytes but the body is 9, so the read fails with 50 - 9 = 41 bytes
    // remaining, as the logged line says.
    cut.content_length = std::optional<std::uint64_t>(50);
    web.route("/cut.json", cut);
    Response huge = Response::json("[");
    // A body that never ends, which the job stops at its 16 MiB limit.
    huge.endless = true;
    web.route("/huge.json", huge);
    // Taken from the reader itself, so the expected line follows the reader's own wording.
    const std::string reader_error = read_news_feed(R"({"news":[)").error();
    const std::string unreachable = "https://127.0.0.1:1/news.json";

    // Each URL with the exact line its failure must log; the last two show that a plain http
    // scheme, and an https scheme behind a leading blank, are both refused before any request is
    // sent.
    const struct {
        std::string url;
        std::string logged;
    } cases[] = {
        {web.url("/broken.json"), "Notícias indisponíveis: Notícias em formato inválido: " + reader_error},
        {web.url("/missing.json"), "Notícias indisponíveis: Falha ao buscar notícias: HTTP status client error "
                                   "(404 Not Found) for url (" + web.url("/missing.json") + ")"},
        {web.url("/down.json"), "Notícias indisponíveis: Falha ao buscar notícias: HTTP status server error "
                                "(503 Service Unavailable) for url (" + web.url("/down.json") + ")"},
        {web.url("/plain.json"), "Notícias indisponíveis: Falha ao buscar notícias: error following redirect for url (" +
                                     web.url("/plain.json") + ")"},
        {web.url("/cut.json"),
         "Notícias indisponíveis: Falha ao ler resposta: transfer closed with 41 bytes remaining to read"},
        {web.url("/huge.json"), "Notícias indisponíveis: Falha ao ler resposta: resposta maior que o limite de 16 MiB"},
        {unreachable, "Notícias indisponíveis: Falha ao buscar notícias: error sending request for url (" + unreachable + ")"},
        {"http://127.0.0.1:1/news.json", "Notícias indisponíveis: URL de notícias precisa ser HTTPS."},
        {" https://127.0.0.1:1/news.json", "Notícias indisponíveis: URL de notícias precisa ser HTTPS."},
    };
    // Shows a cached feed first, so every failure can be checked against it.
    show_cached(cached);
    const auto shown = window->news_items();
    std::vector<std::string> expected_log;
    // The log accumulates: after each run it must equal all the expected lines so far, one per
    // failure, while the model pointer, the status and the cache file stay unchanged.
    for (const auto& c : cases) {
        run_job(c.url);
        expected_log.push_back(c.logged);
        EXPECT_EQ(log(), expected_log) << c.url;
        EXPECT_EQ(window->news_items(), shown) << c.url;
        EXPECT_EQ(window->news_status(), "atualizado em ontem") << c.url;
        EXPECT_EQ(read_file(news_cache_path()), cached) << c.url;
    }
    // No case, the redirect included, reached the plain server.
    EXPECT_TRUE(game.requests().empty());
}

TEST_F(NewsJobTest, WithNothingShownAFailureSaysOffline)
{
    // With no cache and nothing shown, a failed run sets the offline status and writes no cache
    // file.
    run_job("https://127.0.0.1:1/news.json");
    EXPECT_EQ(window->news_status(), "offline — sem notícias");
    EXPECT_EQ(window->news_row_count(), 0u);
    EXPECT_FALSE(std::filesystem::exists(news_cache_path()));
}

TEST_F(NewsJobTest, PlainAddressIsNeverRequested)
{
    // The plain server would serve a valid feed, yet it gets no connection at all and the window
    // stays offline.
    game.route("/news.json", Response::json(three_news));
    run_job(game.url("/news.json"));
    EXPECT_EQ(game.connections(), 0);
    EXPECT_EQ(window->news_status(), "offline — sem notícias");
}

TEST_F(NewsJobTest, CapitalSchemeIsRequestedAsWritten)
{
    web.route("/news.json", Response::json(three_news));
    // An uppercase HTTPS scheme passes the HTTPS check, and the feed is fetched.
    run_job("HTTPS://127.0.0.1:" + std::to_string(web.port()) + "/news.json");
    EXPECT_EQ(window->news_row_count(), 3u);
}

TEST_F(NewsJobTest, FailedCacheWriteIsLoggedAndTheFeedStillShown)
{
    std::filesystem::create_directories(news_cache_path());  // a folder where the file should be
    web.route("/news.json", Response::json(three_news));
    run_job(news_url());

    EXPECT_EQ(window->news_row_count(), 3u);
    // The write error is logged first and the feed is shown anyway; the only entry in the cache
    // folder is the directory itself, with no temporary file left beside it.
    EXPECT_EQ(log(), (std::vector<std::string>{"Falha ao gravar cache de notícias: Is a directory (os error 21)",
                                               "Notícias atualizadas (3 item(ns))."}));
    EXPECT_EQ(cache_files(), (std::vector<std::filesystem::path>{"news.json"}));
}

// On the job's own 8 s, with seconds to spare on either side of each wait;
// the three requests run side by side, so the case lasts some 12 s. A
// time-out under 6 s, or over 10 s, fails one of them.
TEST_F(NewsJobTest, EachWaitGetsEightSeconds)
{
    // Headers after 6 s, then the body in two pieces 6 s apart: 12 s in
    // all, yet each wait stays 2 s within its own.
    Response slow = Response::json(three_news);
    slow.header_delay = 6s;
    // Half the size plus one splits the body into exactly two pieces.
    slow.chunk_size = three_news.size() / 2 + 1;
    slow.chunk_delay = 6s;
    web.route("/news.json", slow);
    Response late = Response::json(three_news);
    late.header_delay = 10s;
    // Headers after 10 s, past the 8 s wait, so this run fails while sending.
    web.route("/late.json", late);
    // Eleven pieces a second apart: each read well within the time-out, the
    // body 2 s past it.
    Response dragging = Response::json(three_news);
    // One eleventh of the size plus one gives eleven pieces: a 330-byte body, for example, is cut
    // into ten pieces of 31 bytes and a last one of 20.
    dragging.chunk_size = three_news.size() / 11 + 1;
    dragging.chunk_delay = 1s;
    web.route("/dragging.json", dragging);

    // Each job runs fetch_news on its own thread and posts its delivery; the test thread joins all
    // three and only then runs the deliveries together.
    std::vector<std::thread> jobs;
    for (const std::string& url : {news_url(), web.url("/late.json"), web.url("/dragging.json")})
        jobs.emplace_back([config = shared(config_for(url, web.url("/stats"))), w = weak] { fetch_news(config, w); });
    for (std::thread& job : jobs) job.join();
    deliver();
    // Only the slow feed succeeds, so the window shows its three rows.
    EXPECT_EQ(window->news_row_count(), 3u);

    auto lines = log();
    // Sorted because the three threads finish in no fixed order.
    std::ranges::sort(lines);
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "Notícias atualizadas (3 item(ns)).",
                         "Notícias indisponíveis: Falha ao buscar notícias: error sending request for url (" +
                             web.url("/late.json") + ")",
                         "Notícias indisponíveis: Falha ao ler resposta: error decoding response body",
                     }));
}

TEST_F(NewsJobTest, WindowGoneBeforeDeliveryStillKeepsTheCache)
{
    web.route("/news.json", Response::json(three_news));
    // The statistics address is left empty; only the news job runs, on its own thread, and it ends
    // before the window goes.
    std::thread job([config = shared(config_for(news_url(), "")), w = weak] { fetch_news(config, w); });
    job.join();
    // After this only the weak reference remains; the delivery still runs and is counted as one,
    // and the cache is kept though nothing is shown.
    window.reset();
    EXPECT_EQ(deliver(), 1u);
    EXPECT_EQ(read_file(news_cache_path()), three_news);
}

TEST_F(NewsJobTest, ApplyMapsEveryItemInOrder)
{
    // Fields given as date, title and body come out as NewsRow title, date and body, the empty
    // item included; an empty updatedAt leaves the status empty rather than showing a bare prefix.
    NewsFeed feed{.updatedAt = "", .news = {{"d1", "t1", "b1"}, {"", "", ""}, {"d3", "t3", "b3"}}};
    apply_news_feed(*window, feed);
    EXPECT_EQ(rows(), (std::vector<NewsRow>{{"t1", "d1", "b1"}, {"", "", ""}, {"t3", "d3", "b3"}}));
    EXPECT_EQ(window->news_status(), "");
}

}  // namespace
}  // namespace kestrove

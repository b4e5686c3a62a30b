/*
 * Fetches the news feed, checks it, keeps its text as the cache and posts the feed to the window,
 * or logs why not and posts a failure. download_news does the steps and returns the feed or one
 * error text; fetch_news, the thread body, only logs and posts.
 */
#include "jobs/news_job.h"

#include <chrono>
#include <memory>
#include <utility>

#include "http/http.h"
#include "jobs/job_request.h"
#include "log/log.h"
#include "records/paths.h"
#include "window/ui_bridge.h"

namespace kestrove {
namespace {

// Steps up to keeping the text: the feed, or the error text to log.
[[nodiscard]] std::expected<NewsFeed, std::string> download_news(const LauncherConfig& config,
                                                                 std::chrono::milliseconds timeout)
{
    // The address is checked against the HTTPS rule before any request is made.
    if (!http::passes_https_rule(config.newsUrl)) return std::unexpected("URL de notícias precisa ser HTTPS.");
    const http::Request request{.method = "GET", .url = config.newsUrl, .headers = {}, .body = {}};
    // The request is told to follow redirects only to HTTPS.
    auto text = http::fetch_text(request, {.timeout = timeout, .https_redirects_only = true});
    if (!text)
        return std::unexpected(request_failure_text(text.error(), "Falha ao criar cliente HTTP", "Falha ao buscar notícias"));
    // The text is parsed before it is cached, so text that does not parse never replaces the
    // cache.
    auto feed = read_news_feed(*text);
    if (!feed) return std::unexpected("Notícias em formato inválido: " + feed.error());
    // The accepted text is kept as it was read, so the next start shows it.
    if (auto kept = write_cache_file(news_cache_path(), *text); !kept)
        log_line("Falha ao gravar cache de notícias: " + kept.error());
    // A failed cache write is only logged; the feed is returned anyway.
    return feed;
}

}  // namespace

void fetch_news(SharedConfig config, WeakWindow window, std::chrono::milliseconds timeout)
{
    auto feed = download_news(*config, timeout);
    if (!feed) {
        log_line("Notícias indisponíveis: " + feed.error());
        post_news_failure(window);
        return;
    }
    // The dropped count is logged before the feed is moved into the window's post.
    log_dropped_news(*feed);
    log_line("Notícias atualizadas (" + std::to_string(feed->news.size()) + " item(ns)).");
    post_news(window, std::move(*feed));
}

void log_dropped_news(const NewsFeed& feed)
{
    // No items dropped: nothing is logged.
    if (feed.dropped_news == 0) return;
    log_line("Feed de notícias com mais de " + std::to_string(news_item_limit) + " itens: " +
             std::to_string(feed.dropped_news) + " item(ns) descartado(s).");
}

}  // namespace kestrove

/*
 * Posts the fixed scoreboard query to the configured stats URL, checks the reply and the API's own
 * verdict, caches the totals and posts them to the window. download_stats returns the totals or
 * one error text; fetch_stats only logs or posts.
 */
#include "jobs/stats_job.h"

#include <chrono>
#include <utility>

#include "http/http.h"
#include "jobs/job_request.h"
#include "log/log.h"
#include "records/paths.h"
#include "records/stats_format.h"
#include "window/ui_bridge.h"

namespace kestrove {
namespace {

// The fixed JSON body of every stats request, sent with an application/json content type.
constexpr std::string_view scoreboard_query = R"({"action":"getScoreboardData","discordId":"0"})";

[[nodiscard]] std::expected<ScoreboardTotals, std::string> download_stats(const LauncherConfig& config,
                                                                        std::chrono::milliseconds timeout)
{
    // As for news, the address must pass the HTTPS rule before any request is made.
    if (!http::passes_https_rule(config.statsUrl)) return std::unexpected("URL de estatísticas precisa ser HTTPS.");
    const http::Request request{.method = "POST",
                                .url = config.statsUrl,
                                .headers = {{"Content-Type", "application/json"}},
                                .body = std::string(scoreboard_query)};
    auto text = http::fetch_text(request, {.timeout = timeout, .https_redirects_only = true});
    if (!text)
        return std::unexpected(
            request_failure_text(text.error(), "Falha ao criar cliente HTTP", "Falha ao buscar estatísticas"));
    auto response = read_scoreboard_response(*text);
    if (!response) return std::unexpected("Estatísticas em formato inválido: " + response.error());
    // The API's own verdict comes before its data.
    if (!response->success) return std::unexpected("API de estatísticas retornou erro.");
    // A reply that reports success may still lack totals, which fails on its own.
    if (!response->totals) return std::unexpected("Resposta sem dados.");
    // The cache holds the totals written out again by write_stats_json, not the reply's text; a
    // failed write is only logged.
    if (auto kept = write_cache_file(stats_cache_path(), write_stats_json(*response->totals)); !kept)
        log_line("Falha ao gravar cache de estatísticas: " + kept.error());
    return std::move(*response->totals);
}

}  // namespace

void fetch_stats(SharedConfig config, WeakWindow window, std::chrono::milliseconds timeout)
{
    auto totals = download_stats(*config, timeout);
    if (!totals) {
        log_line("Estatísticas indisponíveis: " + totals.error());
        // Unlike the news and server-status jobs, nothing is posted to the window on failure.
        return;
    }
    log_line("Estatísticas do condado atualizadas.");
    post_stats(window, std::move(*totals));
}

}  // namespace kestrove

/*
 * Asks the game server for its dynamic.json over plain HTTP and posts the player count to the
 * window, or logs the failure and posts the offline state. read_status returns either the text to
 * show or the error to log, and nothing is cached.
 */
#include "jobs/server_status_job.h"

#include <chrono>
#include <expected>
#include <utility>

#include "http/http.h"
#include "jobs/job_request.h"
#include "log/log.h"
#include "records/records.h"
#include "window/ui_bridge.h"

namespace kestrove {
namespace {

[[nodiscard]] std::expected<std::string, std::string> read_status(const std::string& server_address,
                                                                  std::chrono::milliseconds timeout)
{
    // Plain HTTP by construction; the address goes in unchanged.
    const http::Request request{
        .method = "GET", .url = "http://" + server_address + "/dynamic.json", .headers = {}, .body = {}};
    // The URL is plain HTTP, so redirects are not held to HTTPS either.
    auto text = http::fetch_text(request, {.timeout = timeout, .https_redirects_only = false});
    if (!text)
        return std::unexpected(
            request_failure_text(text.error(), "Erro ao criar cliente HTTP", "Servidor offline ou inacessível"));
    auto dynamic = read_server_dynamic(*text);
    if (!dynamic) return std::unexpected("Resposta inesperada do servidor: " + dynamic.error());
    // With 12 clients and 64 slots the text is "12 / 64 jogadores online".
    return std::to_string(dynamic->clients) + " / " + std::to_string(dynamic->sv_maxclients) + " jogadores online";
}

}  // namespace

void fetch_server_status(std::string server_address, WeakWindow window, std::chrono::milliseconds timeout)
{
    // The address was copied into this thread, so the request does not depend on the caller's
    // string.
    auto status = read_status(server_address, timeout);
    if (!status) {
        log_line("Status do servidor indisponível: " + status.error());
        post_server_offline(window);
        return;
    }
    post_server_status(window, std::move(*status));
}

}  // namespace kestrove

/*
 * Fetches the update manifest when the configured URL passes the HTTPS rule, following only HTTPS
 * redirects. It then compares the manifest's version with the launcher's own and, when the remote
 * one is newer, stores the manifest as pending and posts the notice to the window. A failed fetch,
 * an unreadable manifest or a malformed version returns quietly.
 */
#include "jobs/version_check_job.h"

#include <chrono>
#include <string>

#include "default_settings.h"
#include "http/http.h"
#include "log/log.h"
#include "records/records.h"
#include "records/version.h"
#include "window/ui_bridge.h"

namespace kestrove {

void check_for_update(SharedConfig config, SharedPendingUpdate pending, WeakWindow window,
                      std::chrono::milliseconds timeout)
{
    if (!http::passes_https_rule(config->updateUrl)) return;

    http::Request request;
    request.url = config->updateUrl;
    http::ClientOptions options;
    options.timeout = timeout;
    options.https_redirects_only = true;
    auto body = http::fetch_text(request, options);
    if (!body) return;
    auto manifest = read_version_manifest(*body);
    if (!manifest || !is_valid_version_text(manifest->version)) return;

    const std::string& remote = manifest->version;
    const std::string local(settings::launcher_version);
    // Equal and older remote versions only log; the remote version is passed first, as the one
    // tested for being newer.
    if (!is_newer_version(parse_version(remote), parse_version(local))) {
        log_line("Launcher atualizado (local " + local + ", remota " + remote + ").");
        return;
    }
    log_line("Atualização disponível: " + local + " → " + remote);
    pending->set(*manifest);
    post_update_available(window, remote);
}

}  // namespace kestrove

// The update prompt's two buttons.
#include <expected>
#include <optional>
#include <utility>

#include "handlers/busy_worker.h"
#include "handlers/handlers.h"
#include "window/ui_bridge.h"

namespace kestrove {

void on_install_update(const WeakWindow& window, const SharedPendingUpdate& pending, const ThreadStarter& start_thread)
{
    auto strong = window.upgrade();
    if (!strong) return;
    // The manifest is taken before the prompt is hidden; the prompt closes on every path, even
    // when no update remains.
    std::optional<VersionManifest> manifest = pending->get();
    strong->set_update_available(false);
    if (!manifest) {
        strong->set_status_text("Atualização não está mais disponível.");
        return;
    }
    // The manifest is moved into the worker, which then owns its copy for the whole download.
    auto worker = [manifest = std::move(*manifest), window] {
        post_update_result(window, apply_update(manifest, window_progress(window)));
    };
    // Without its worker the update failed before it began.
    if (auto failed = start_busy_worker(*strong, true, "Baixando atualização...", start_thread, std::move(worker)))
        deliver_update_result(*strong, std::unexpected(std::move(*failed)));
}

void on_dismiss_update(const WeakWindow& window)
{
    if (auto strong = window.upgrade()) strong->set_update_available(false);
}

}  // namespace kestrove

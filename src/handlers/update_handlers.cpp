// The update prompt's two buttons.
#include <expected>
#include <optional>
#include <utility>

#include "handlers/handlers.h"
#include "window/ui_bridge.h"

namespace kestrove {

void on_install_update(const WeakWindow& window, const SharedPendingUpdate& pending)
{
    auto strong = window.upgrade();
    if (!strong) return;
    std::optional<VersionManifest> manifest = pending->get();
    strong->set_update_available(false);
    if (!manifest) {
        strong->set_status_text("Atualização não está mais disponível.");
        return;
    }
    strong->set_busy(true);
    strong->set_progress_visible(true);
    strong->set_status_text("Baixando atualização...");
    auto started = start_detached_thread([manifest = std::move(*manifest), window] {
        post_update_result(window, apply_update(manifest, window_progress(window)));
    });
    // Without its worker the update failed before it began; never leave the window busy.
    if (!started) deliver_update_result(*strong, std::unexpected(started.error()));
}

void on_dismiss_update(const WeakWindow& window)
{
    if (auto strong = window.upgrade()) strong->set_update_available(false);
}

}  // namespace kestrove

// PLAY, the RedM path typed by hand and the RedM cache clean.
#include <expected>
#include <string>
#include <utility>

#include "game/redm.h"
#include "game/redm_cache.h"
#include "handlers/busy_worker.h"
#include "handlers/handlers.h"
#include "log/log.h"
#include "window/ui_bridge.h"

namespace kestrove {

void on_play(const WeakWindow& window, const SharedConfig& config)
{
    const auto strong = window.upgrade();
    if (!strong) return;
    auto started = start_redm(*config);
    if (started) {
        strong->set_status_text("Conectando em " + config->serverAddress + "... Bom jogo!");
        return;
    }
    log_line("Falha ao conectar: " + started.error());
    // find_redm_exe is asked again so the missing flag follows only whether the executable exists;
    // a launch that fails with RedM present clears the flag.
    strong->set_redm_missing(!find_redm_exe().has_value());
    strong->set_status_text(std::move(started.error()));
}

void on_save_redm_path(const WeakWindow& window, const std::string& typed)
{
    const auto strong = window.upgrade();
    if (!strong) return;
    if (auto saved = save_redm_path(typed); !saved) {
        strong->set_status_text(std::move(saved.error()));
        return;
    }
    // A successful save clears the missing flag at once, since the saved path is now the first
    // place find_redm_exe looks.
    strong->set_redm_missing(false);
    strong->set_status_text("Caminho do RedM salvo!");
}

void on_clean_redm_cache(const WeakWindow& window, const ThreadStarter& start_thread)
{
    const auto strong = window.upgrade();
    if (!strong) return;
    // The worker captures only the weak reference and posts the clean's result back through the UI
    // bridge.
    auto worker = [window] { post_cache_clean_result(window, clean_redm_cache()); };
    if (auto failed = start_busy_worker(*strong, false, "Limpando cache do RedM...", start_thread, worker))
        deliver_cache_clean_result(*strong, std::unexpected("Falha ao iniciar a limpeza do cache: " + *failed));
}

}  // namespace kestrove

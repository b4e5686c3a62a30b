/*
 * Starts the launcher: logging and config first, then the window filled with its first state and
 * any cached news and stats, then four background jobs each on its own thread, then the window's
 * callbacks, and finally the toolkit's loop. StartupJobs::real wraps each fetch so that it waits
 * for the window_shown future before doing any work. The jobs and handlers receive the config and
 * the pending update as shared pointers and the window only as a WeakWindow. run_launcher holds
 * the strong references and releases them after the loop ends.
 */
#include "app/startup.h"

#include <optional>

#include "default_settings.h"
#include "game/redm.h"
#include "handlers/handlers.h"
#include "jobs/job_request.h"
#include "jobs/news_job.h"
#include "jobs/server_status_job.h"
#include "jobs/stats_job.h"
#include "jobs/version_check_job.h"
#include "log/log.h"
#include "platform/env.h"
#include "platform/file.h"
#include "records/paths.h"
#include "records/records.h"
#include "text/unicode.h"
#include "window/ui_bridge.h"

namespace kestrove {
namespace {

// A cache that is missing, unreadable or not UTF-8 is passed over silently;
// only a feed cut to its first items says so.
void show_cached_news(MainWindow& window)
{
    // Nothing is shown, and nothing is logged, when reading or parsing fails.
    if (auto text = platform::read_utf8_file(news_cache_path()))
        if (auto feed = read_news_feed(*text)) {
            // Logged before the feed is moved into the window.
            log_dropped_news(*feed);
            apply_news_feed(window, std::move(*feed));
        }
}

void show_cached_stats(MainWindow& window)
{
    if (auto text = platform::read_utf8_file(stats_cache_path()))
        if (auto totals = read_scoreboard_totals(*text)) apply_stats(window, *totals);
}

}  // namespace

StartupJobs StartupJobs::real(std::shared_future<void> window_shown)
{
    // Each job gets its own copy of the future. An invalid future, such as a default-constructed
    // one, is skipped, so the jobs then start at once.
    const auto wait = [window_shown] {
        if (window_shown.valid()) window_shown.wait();
    };
    return {
        [wait](SharedConfig config, WeakWindow window) {
            wait();
            fetch_news(std::move(config), std::move(window));
        },
        [wait](SharedConfig config, WeakWindow window) {
            wait();
            fetch_stats(std::move(config), std::move(window));
        },
        [wait](SharedConfig config, SharedPendingUpdate pending, WeakWindow window) {
            wait();
            check_for_update(std::move(config), std::move(pending), std::move(window));
        },
        [wait](std::string address, WeakWindow window) {
            wait();
            fetch_server_status(std::move(address), std::move(window));
        },
    };
}

void apply_first_state(MainWindow& window)
{
    refresh_voice_status(window);
    window.set_redm_missing(!find_redm_exe().has_value());
    // Trimmed and upper-cased; a name that trims to empty leaves the window's default.
    if (auto user = platform::env_var("USERNAME")) {
        const std::string name = trim_unicode(*user);
        if (!name.empty()) window.set_player_name(to_upper_full(name));
    }
    window.set_app_version(std::string(settings::launcher_version));
    window.set_status_text("Pronto. Bom jogo, parceiro!");
}

void bind_callbacks(MainWindow& window, const WeakWindow& weak, const SharedConfig& config,
                    const SharedPendingUpdate& pending)
{
    window.move_window.set_handler([weak](float dx, float dy) { on_move_window(weak, dx, dy); });
    window.minimize_window.set_handler([weak] { on_minimize_window(weak); });
    window.close.set_handler([] { on_close(); });
    window.play.set_handler([weak, config] { on_play(weak, config); });
    window.save_redm_path.set_handler([weak](std::string typed) { on_save_redm_path(weak, typed); });
    window.open_redm_download.set_handler([] { on_open_redm_download(); });
    window.install_voice_chat.set_handler([weak, config] { on_install_voice_chat(weak, config); });
    window.open_teamspeak.set_handler([weak, config] { on_open_teamspeak(weak, config); });
    window.clean_redm_cache.set_handler([weak] { on_clean_redm_cache(weak); });
    window.open_site.set_handler([config] { on_open_site(config); });
    window.open_dash.set_handler([config] { on_open_dash(config); });
    window.install_update.set_handler([weak, pending] { on_install_update(weak, pending); });
    window.dismiss_update.set_handler([weak] { on_dismiss_update(weak); });
}

LaunchOutcome run_launcher(UiToolkit& toolkit, const StartupJobs& jobs, const ThreadStarter& start_thread)
{
    init_log(app_dir());
    log_line(std::string(settings::product_name) + " " + std::string(settings::launcher_version) + " iniciado.");

    // One immutable config is shared by all the jobs and handlers.
    SharedConfig config = std::make_shared<const LauncherConfig>(load_config());

    // The first state and the cached documents, shown before their jobs start.
    auto created = toolkit.create_window([](MainWindow& window) {
        apply_first_state(window);
        show_cached_news(window);
        show_cached_stats(window);
    });
    // Exit code 1 with the toolkit's message; no job thread has been started yet.
    if (!created) return {1, "Error: " + created.error() + "\n"};
    std::shared_ptr<MainWindow> window = std::move(*created);
    const WeakWindow weak(window);

    // A job thread that cannot start ends the process at once.
    std::optional<std::string> spawn_error;
    // Records the error for failed_spawn and reports success as a bool. Threads started before a
    // failure keep running.
    auto start = [&](std::function<void()> body) {
        auto started = start_thread(std::move(body));
        if (!started) spawn_error = started.error();
        return started.has_value();
    };
    // Exit code 101, carrying the recorded spawn error.
    auto failed_spawn = [&] { return LaunchOutcome{101, "failed to spawn thread: " + *spawn_error + "\n"}; };

    // Runs before any job thread starts.
    remove_cache_leftovers();
    if (!start([job = jobs.news, config, weak] { job(config, weak); })) return failed_spawn();
    if (!start([job = jobs.stats, config, weak] { job(config, weak); })) return failed_spawn();
    auto pending = std::make_shared<PendingUpdate>();
    if (!start([job = jobs.version_check, config, pending, weak] { job(config, pending, weak); }))
        return failed_spawn();
    // The server-status job gets a copy of the address, not the config.
    if (!start([job = jobs.server_status, address = config->serverAddress, weak] { job(address, weak); }))
        return failed_spawn();

    // Bound after the jobs have started and before the loop runs.
    bind_callbacks(*window, weak, config, pending);

    // Blocks until the window's loop ends; a failure exits with code 1.
    if (auto ran = toolkit.run(*window); !ran) return {1, "Error: " + ran.error() + "\n"};
    log_closing_line("Launcher encerrado.");
    // Drops the launcher's own references in this order; job threads may still hold their shared
    // copies of the config and the pending update.
    pending.reset();
    window.reset();
    config.reset();
    return {0, {}};
}

}  // namespace kestrove

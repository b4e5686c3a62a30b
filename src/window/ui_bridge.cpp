/*
 * Carries worker-thread results to the window. Each post_* function passes its payload to
 * post_delivery, which queues it for the UI thread and there runs the matching deliver_* function
 * only if the WeakWindow still yields the window. The deliver_* functions turn results into
 * property writes, whose setters notify only on real changes. apply_news_feed, apply_stats and
 * refresh_voice_status are the shared steps behind some of these deliveries.
 */
#include "window/ui_bridge.h"

#include <memory>
#include <utility>
#include <vector>

#include "installer/voice_detection.h"
#include "log/log.h"
#include "records/stats_format.h"
#include "window/ui_loop.h"

namespace kestrove {

void post_progress(const WeakWindow& window, double percent, std::string text)
{
    // The percent rides in the lambda and the text as the payload, so both reach deliver_progress
    // together; if the window is gone by then, the report is dropped.
    post_delivery(window, std::move(text), [percent](MainWindow& strong, std::string message) {
        deliver_progress(strong, percent, std::move(message));
    });
}

ProgressSink window_progress(WeakWindow window)
{
    // The sink owns its copy of the handle; each report becomes one posted task.
    return [window = std::move(window)](double percent, std::string text) {
        post_progress(window, percent, std::move(text));
    };
}

void post_voice_install_result(const WeakWindow& window, std::expected<void, std::string> result)
{
    post_delivery(window, std::move(result), deliver_voice_install_result);
}

void post_cache_clean_result(const WeakWindow& window, std::expected<CacheCleanSummary, std::string> result)
{
    post_delivery(window, std::move(result), deliver_cache_clean_result);
}

void post_update_result(const WeakWindow& window, std::expected<void, std::string> result)
{
    post_delivery(window, std::move(result), deliver_update_result);
}

void post_news(const WeakWindow& window, NewsFeed feed) { post_delivery(window, std::move(feed), deliver_news); }
void post_news_failure(const WeakWindow& window) { post_delivery(window, deliver_news_failure); }
void post_stats(const WeakWindow& window, ScoreboardTotals totals) { post_delivery(window, std::move(totals), deliver_stats); }

void post_update_available(const WeakWindow& window, std::string version)
{
    post_delivery(window, std::move(version), deliver_update_available);
}

void post_server_status(const WeakWindow& window, std::string status)
{
    post_delivery(window, std::move(status), deliver_server_status);
}

void post_server_offline(const WeakWindow& window) { post_delivery(window, deliver_server_offline); }

void deliver_progress(MainWindow& window, double percent, std::string text)
{
    window.set_progress(static_cast<float>(percent));
    window.set_status_text(std::move(text));
}

void deliver_voice_install_result(MainWindow& window, std::expected<void, std::string> result)
{
    // busy and progress_visible are cleared whatever the outcome; only the status line tells
    // success from failure.
    window.set_busy(false);
    window.set_progress_visible(false);
    if (result) {
        window.set_status_text("Chat de voz instalado e configurado! 🤠");
    } else {
        log_line("Falha na instalação de voz: " + result.error());
        window.set_status_text("Ops: " + result.error());
    }
    // The detections run again after every attempt, so voice_status follows what is installed now,
    // not what the installer reported.
    refresh_voice_status(window);
}

void deliver_cache_clean_result(MainWindow& window, std::expected<CacheCleanSummary, std::string> result)
{
    window.set_busy(false);
    // A failure's message is shown as it is, without a prefix, and nothing else changes.
    if (!result) {
        window.set_status_text(std::move(result.error()));
        return;
    }
    // Example: removed 3, absent 2 and DLSS preserved give "Cache limpo: 3 item(ns) removido(s), 2
    // já estavam limpos. • DLSS preservado."
    std::string text = "Cache limpo: " + std::to_string(result->removed) + " item(ns) removido(s), " +
                       std::to_string(result->absent) + " já estavam limpos.";
    if (result->dlss_preserved) text += " • DLSS preservado.";
    window.set_status_text(std::move(text));
}

void deliver_update_result(MainWindow& window, std::expected<void, std::string> result)
{
    // On success the event loop is asked to end, so the process can exit and apply-update.cmd,
    // which waits for this pid, can replace the executable; busy and progress stay as they were.
    if (result) {
        quit_event_loop();
        return;
    }
    window.set_busy(false);
    window.set_progress_visible(false);
    window.set_status_text("Falha na atualização: " + result.error());
}

void deliver_news(MainWindow& window, NewsFeed feed) { apply_news_feed(window, std::move(feed)); }

void deliver_news_failure(MainWindow& window)
{
    // The offline note appears only when no rows are shown, so a failed refresh leaves earlier
    // news and their status in place.
    if (window.news_row_count() == 0) window.set_news_status("offline — sem notícias");
}

void deliver_stats(MainWindow& window, ScoreboardTotals totals) { apply_stats(window, totals); }

void deliver_update_available(MainWindow& window, std::string version)
{
    window.set_latest_version(std::move(version));
    window.set_update_available(true);
}

void deliver_server_status(MainWindow& window, std::string status)
{
    window.set_server_status(std::move(status));
    window.set_server_online(true);
}

void deliver_server_offline(MainWindow& window)
{
    window.set_server_status("servidor offline");
    window.set_server_online(false);
}

void refresh_voice_status(MainWindow& window)
{
    const InstallStatus teamspeak = detect_teamspeak();
    const InstallStatus saltychat = detect_saltychat();
    // TeamSpeak is checked first, so a missing TeamSpeak gives "não instalado" even when SaltyChat
    // is present; with both found and an empty TeamSpeak version, the text reads "pronto
    // (instalado + SaltyChat " followed by SaltyChat's version.
    if (!teamspeak.installed) {
        window.set_voice_installed(false);
        window.set_voice_status("não instalado");
        return;
    }
    if (!saltychat.installed) {
        window.set_voice_installed(false);
        window.set_voice_status("falta o plugin SaltyChat");
        return;
    }
    const std::string teamspeak_label = teamspeak.version.empty() ? "instalado" : "TS " + teamspeak.version;
    window.set_voice_installed(true);
    window.set_voice_status("pronto (" + teamspeak_label + " + SaltyChat " + saltychat.version + ")");
}

void apply_news_feed(MainWindow& window, NewsFeed feed)
{
    // The texts move into the rows: a feed may hold 16 MiB of them.
    auto rows = std::make_shared<std::vector<NewsRow>>();
    rows->reserve(feed.news.size());
    // The feed is owned here, so its items are taken by reference and their strings moved, leaving
    // the feed's texts empty.
    for (NewsItem& item : feed.news)
        rows->push_back({.title = std::move(item.title), .date = std::move(item.date), .body = std::move(item.body)});
    // A freshly made shared vector never equals the pointer held, so this write always notifies
    // the listener, even for identical rows.
    window.set_news_items(std::move(rows));
    // An empty updatedAt leaves news_status as it was, such as an earlier offline note.
    if (!feed.updatedAt.empty()) window.set_news_status("atualizado em " + feed.updatedAt);
}

void apply_stats(MainWindow& window, const ScoreboardTotals& totals)
{
    // The card is labelled in hours; the API and stats.json count minutes.
    window.set_stat_play_time(format_play_time_hours(totals.total_play_time_minutes));
    window.set_stat_stories(format_thousands(totals.histories_created));
    window.set_stat_missions(format_thousands(totals.missions_completed));
    window.set_stat_money_spent(format_thousands(totals.money_spent));
    // Written last, so a listener reacting to stats_loaded finds the four texts already set.
    window.set_stats_loaded(true);
}

}  // namespace kestrove

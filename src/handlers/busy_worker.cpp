/*
 * Puts the window into its busy state, then starts the worker through the given starter. The flags
 * and status text are set before the thread exists, so nothing set here can land after the
 * worker's own result; the return value is the starter's error, or nullopt once the thread has
 * started.
 */
#include "handlers/busy_worker.h"

#include <utility>

namespace kestrove {

std::optional<std::string> start_busy_worker(MainWindow& window, bool progress_bar, std::string status_text,
                                             const ThreadStarter& start_thread, std::function<void()> worker)
{
    window.set_busy(true);
    if (progress_bar) window.set_progress_visible(true);
    window.set_status_text(std::move(status_text));
    auto started = start_thread(std::move(worker));
    if (!started) return std::move(started.error());
    return std::nullopt;
}

}  // namespace kestrove

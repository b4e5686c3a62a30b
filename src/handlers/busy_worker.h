// How the long handlers start their worker.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "jobs/thread_starter.h"
#include "window/main_window.h"

namespace kestrove {

// Sets `busy` (and `progress_visible` for a job with a bar) and the status
// text, then starts the worker. A worker that cannot start gives back the
// system's error, which the caller delivers as its job's own failure: the
// window never stays busy.
std::optional<std::string> start_busy_worker(MainWindow& window, bool progress_bar, std::string status_text,
                                             const ThreadStarter& start_thread, std::function<void()> worker);

}  // namespace kestrove

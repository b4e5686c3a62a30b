// The launcher's life cycle: log, configuration, window, first state, the
// four start-up jobs, the callbacks, the event loop and the end.
#pragma once

#include <expected>
#include <functional>
#include <future>
#include <memory>
#include <string>

#include "jobs/thread_starter.h"
#include "records/config.h"
#include "update/self_update.h"
#include "window/main_window.h"

namespace kestrove {

// What the window shows first, given to it before its scene is built, so
// the scene is built once, from that state.
using FirstState = std::function<void(MainWindow&)>;

// The UI toolkit as the start-up drives it.
class UiToolkit {
public:
    virtual ~UiToolkit() = default;
    // Sets up the window system and creates the window, not yet shown, with
    // its first state; also installs the event-loop proxy. When creation
    // fails, the first state may have been read but was never shown.
    [[nodiscard]] virtual std::expected<std::shared_ptr<MainWindow>, std::string> create_window(
        const FirstState& first_state = {}) = 0;
    // Shows the window, runs the event loop until it is asked to quit or the
    // window is closed, then hides the window.
    [[nodiscard]] virtual std::expected<void, std::string> run(MainWindow& window) = 0;
};

// The bodies of the four start-up jobs, each run on a thread of its own.
struct StartupJobs {
    std::function<void(SharedConfig, WeakWindow)> news;
    std::function<void(SharedConfig, WeakWindow)> stats;
    std::function<void(SharedConfig, SharedPendingUpdate, WeakWindow)> version_check;
    std::function<void(std::string, WeakWindow)> server_status;

    // The real jobs. Given `window_shown`, each waits for it before it does
    // anything, so that their TLS set-up and requests run after the window's
    // first frame instead of beside it.
    static StartupJobs real(std::shared_future<void> window_shown = {});
};

struct LaunchOutcome {
    int exit_status = 0;
    std::string error_output;  // written to the error output before the exit
};

// The whole life cycle; main only prints the outcome and ends the process.
LaunchOutcome run_launcher(UiToolkit& toolkit, const StartupJobs& jobs = StartupJobs::real(),
                           const ThreadStarter& start_thread = start_detached_thread);

// Sets the first window state: voice chat, RedM, player name, version, status.
void apply_first_state(MainWindow& window);

// Binds the thirteen callbacks to their handlers.
void bind_callbacks(MainWindow& window, const WeakWindow& weak, const SharedConfig& config,
                    const SharedPendingUpdate& pending);

}  // namespace kestrove

/*
 * Creates the launcher's window through QtToolkit and runs its event loop on the calling thread. A
 * second thread waits for the first frame, notes how long it took, runs the caller's step and then
 * posts a quit. make must succeed before run_until_shown, which dereferences window.
 */
#include "toolkit_window.h"

#include <QGuiApplication>
#include <future>
#include <thread>

#include "window/ui_loop.h"

namespace kestrove::testing {

QQuickWindow* launcher_window()
{
    for (QWindow* window : QGuiApplication::topLevelWindows())
        if (auto* quick = qobject_cast<QQuickWindow*>(window)) return quick;
    return nullptr;
}

std::optional<std::string> ToolkitWindow::make()
{
    auto created = toolkit.create_window();
    if (!created) return created.error();
    window = std::move(*created);
    quick = launcher_window();
    if (quick == nullptr) return "no Qt Quick window";
    return std::nullopt;
}

ToolkitWindow::Run ToolkitWindow::run_until_shown(const std::function<void()>& then)
{
    using clock = std::chrono::steady_clock;
    const std::shared_future<void> shown = toolkit.first_frame_shown();
    Run result;
    const clock::time_point run_called = clock::now();
    // The watcher writes only ready_after and the calling thread writes only ran. join comes
    // before the return, so result is complete when it is handed back.
    std::thread watcher([&] {
        if (shown.wait_for(std::chrono::seconds(30)) == std::future_status::ready)
            result.ready_after = clock::now() - run_called;
        if (then) then();
        // The quit is posted even when the wait timed out, so run returns and join can finish.
        post_to_ui([] { quit_event_loop(); });
    });
    result.ran = toolkit.run(*window).has_value();
    watcher.join();
    return result;
}

}  // namespace kestrove::testing

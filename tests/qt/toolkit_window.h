// The launcher's window as QtToolkit makes and runs it, for the tests of the
// toolkit's own start: its first frame and what makes that ready.
#pragma once

#include <QQuickWindow>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "qt_toolkit.h"

namespace kestrove::testing {

// The process's Qt Quick window, if there is one.
QQuickWindow* launcher_window();

struct ToolkitWindow {
    // Makes the window, not yet shown: none, or why it could not.
    std::optional<std::string> make();

    struct Run {
        // From the call of run to first_frame_shown; none when not within 30 s.
        std::optional<std::chrono::steady_clock::duration> ready_after;
        bool ran = false;  // run returned success
    };
    // Runs the event loop until first_frame_shown is ready (at most 30 s) and
    // `then` has returned on the thread that waited for it.
    Run run_until_shown(const std::function<void()>& then = {});

    QtToolkit toolkit;
    std::shared_ptr<MainWindow> window;
    QQuickWindow* quick = nullptr;
};

}  // namespace kestrove::testing

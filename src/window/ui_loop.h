// The road from any thread to the UI thread's event loop. The UI toolkit
// installs its proxy when the window is created; before that, and after the
// loop has ended, posted tasks are dropped without a word.
#pragma once

#include <functional>
#include <memory>
#include <utility>

#include "window/main_window.h"

namespace kestrove {

class EventLoopProxy {
public:
    virtual ~EventLoopProxy() = default;
    // Runs the task later on the UI thread, or releases it unrun.
    virtual void post(std::function<void()> task) = 0;
    virtual void quit() = 0;
};

void install_event_loop(std::shared_ptr<EventLoopProxy> proxy);

// Hands the task to the event loop; without one the task is released unrun.
void post_to_ui(std::function<void()> task);

// Asks the event loop to end; nothing happens without one.
void quit_event_loop();

// Runs `deliver(window, payload)` on the UI thread while the window lives.
template <class Payload, class Deliver>
void post_delivery(const WeakWindow& window, Payload payload, Deliver deliver)
{
    post_to_ui([window, payload = std::move(payload), deliver = std::move(deliver)]() mutable {
        if (auto strong = window.upgrade()) deliver(*strong, std::move(payload));
    });
}

template <class Deliver>
void post_delivery(const WeakWindow& window, Deliver deliver)
{
    post_to_ui([window, deliver = std::move(deliver)]() mutable {
        if (auto strong = window.upgrade()) deliver(*strong);
    });
}

}  // namespace kestrove

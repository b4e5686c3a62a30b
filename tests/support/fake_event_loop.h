// An event loop for tests: posted tasks queue up and run on the test thread
// when the test asks, so deliveries can be observed without Qt.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include "window/ui_loop.h"

namespace kestrove::testing {

class FakeEventLoop final : public EventLoopProxy {
public:
    // Installs a fresh loop as the process's event loop; uninstalls it on destruction.
    static std::shared_ptr<FakeEventLoop> install();

    void post(std::function<void()> task) override;
    void quit() override;

    // Runs every task posted so far (and those they post); returns how many ran.
    std::size_t run_pending();
    // Waits until at least `count` tasks are queued, or the time-out passes.
    bool wait_for_tasks(std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // Runs tasks as they arrive until `done` holds or the time-out passes.
    bool run_until(const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::seconds(10));

    std::size_t pending() const;
    bool quit_requested() const;

private:
    mutable std::mutex mutex_;
    std::condition_variable posted_;
    std::deque<std::function<void()>> tasks_;
    bool quit_requested_ = false;
};

// Uninstalls the event loop when it goes, so later posts are dropped.
struct EventLoopGuard {
    ~EventLoopGuard() { install_event_loop(nullptr); }
};

}  // namespace kestrove::testing

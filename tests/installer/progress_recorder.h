// An event loop for the install tests: posted deliveries queue up and run
// one at a time on the test thread, and the window's progress and status
// text are recorded after each, so whole sequences can be compared.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "installer/progress_sink.h"
#include "window/main_window.h"
#include "window/ui_bridge.h"
#include "window/ui_loop.h"

namespace kestrove::testing {

struct WindowRecord {
    float progress = 0;
    std::string status_text;
    friend bool operator==(const WindowRecord&, const WindowRecord&) = default;
    friend std::ostream& operator<<(std::ostream& out, const WindowRecord& record)
    {
        return out << "{" << record.progress << ", \"" << record.status_text << "\"}";
    }
};

class ProgressRecorder final : public EventLoopProxy {
public:
    // Installs itself as the process's event loop, for a window made on this thread.
    static std::shared_ptr<ProgressRecorder> install()
    {
        auto recorder = std::make_shared<ProgressRecorder>();
        install_event_loop(recorder);
        return recorder;
    }
    ~ProgressRecorder() override = default;

    std::shared_ptr<MainWindow> window = std::make_shared<MainWindow>();
    WeakWindow handle{window};
    // The launcher's own sink into that window.
    ProgressSink progress() const { return window_progress(handle); }
    std::vector<WindowRecord> records;
    // Runs on the posting thread for every post, before the task is queued.
    std::function<void()> on_post;

    void post(std::function<void()> task) override
    {
        if (on_post) on_post();
        {
            std::lock_guard lock(mutex_);
            tasks_.push_back(std::move(task));
        }
        posted_.notify_all();
    }
    void quit() override {}

    void run_pending()
    {
        for (;;) {
            std::function<void()> task;
            {
                std::lock_guard lock(mutex_);
                if (tasks_.empty()) return;
                task = std::move(tasks_.front());
                tasks_.pop_front();
            }
            task();
            records.push_back({window->progress(), window->status_text()});
        }
    }

    // Runs deliveries as they come until `done` holds or the time-out passes.
    bool run_until(const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::seconds(30))
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            run_pending();
            if (done()) return true;
            std::unique_lock lock(mutex_);
            if (!posted_.wait_until(lock, deadline, [&] { return !tasks_.empty(); })) return false;
        }
    }

private:
    std::mutex mutex_;
    std::condition_variable posted_;
    std::deque<std::function<void()>> tasks_;
};

// Uninstalls the event loop when the test ends.
struct RecorderGuard {
    ~RecorderGuard() { install_event_loop(nullptr); }
};

}  // namespace kestrove::testing

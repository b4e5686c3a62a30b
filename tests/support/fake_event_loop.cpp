/*
 * Queues posted tasks under a mutex and runs them on whichever thread calls run_pending or
 * run_until, with a condition variable waking the waiters on each post; quit only raises a flag
 * for the test to read.
 */
#include "fake_event_loop.h"

namespace kestrove::testing {

std::shared_ptr<FakeEventLoop> FakeEventLoop::install()
{
    auto loop = std::make_shared<FakeEventLoop>();
    install_event_loop(loop);
    return loop;
}

void FakeEventLoop::post(std::function<void()> task)
{
    {
        std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(task));
    }
    posted_.notify_all();
}

void FakeEventLoop::quit()
{
    std::lock_guard lock(mutex_);
    quit_requested_ = true;
}

std::size_t FakeEventLoop::run_pending()
{
    std::size_t ran = 0;
    for (;;) {
        std::function<void()> task;
        {
            std::lock_guard lock(mutex_);
            if (tasks_.empty()) return ran;
            // The task runs after the lock is released, so it may post more tasks; those run in
            // this same call because the queue is checked again.
            task = std::move(tasks_.front());
            tasks_.pop_front();
        }
        task();
        ++ran;
    }
}

bool FakeEventLoop::wait_for_tasks(std::size_t count, std::chrono::milliseconds timeout)
{
    std::unique_lock lock(mutex_);
    return posted_.wait_for(lock, timeout, [&] { return tasks_.size() >= count; });
}

bool FakeEventLoop::run_until(const std::function<bool()>& done, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        run_pending();
        if (done()) return true;
        std::unique_lock lock(mutex_);
        // Sleeps until a task arrives or the deadline passes; after a time-out the tasks that came
        // late still run and done gets one last check.
        if (!posted_.wait_until(lock, deadline, [&] { return !tasks_.empty(); })) {
            lock.unlock();
            run_pending();
            return done();
        }
    }
}

std::size_t FakeEventLoop::pending() const
{
    std::lock_guard lock(mutex_);
    return tasks_.size();
}

bool FakeEventLoop::quit_requested() const
{
    std::lock_guard lock(mutex_);
    return quit_requested_;
}

}  // namespace kestrove::testing

/*
 * Keeps one shared event-loop proxy behind a mutex; post_to_ui and quit_event_loop copy the
 * pointer under the lock and call it outside, so a concurrent install_event_loop cannot free the
 * proxy mid-call.
 */
#include "window/ui_loop.h"

#include <mutex>

namespace kestrove {
namespace {

std::mutex proxy_mutex;
std::shared_ptr<EventLoopProxy> installed_proxy;

std::shared_ptr<EventLoopProxy> current_proxy()
{
    std::lock_guard lock(proxy_mutex);
    return installed_proxy;
}

}  // namespace

void install_event_loop(std::shared_ptr<EventLoopProxy> proxy)
{
    std::lock_guard lock(proxy_mutex);
    installed_proxy = std::move(proxy);
}

void post_to_ui(std::function<void()> task)
{
    if (auto proxy = current_proxy()) proxy->post(std::move(task));
}

void quit_event_loop()
{
    if (auto proxy = current_proxy()) proxy->quit();
}

}  // namespace kestrove

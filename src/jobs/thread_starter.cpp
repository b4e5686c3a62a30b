/*
 * Starts the body on a std::thread and detaches it; if the system cannot start a thread, the
 * std::system_error's code is turned into the returned text.
 */
#include "jobs/thread_starter.h"

#include <system_error>
#include <thread>

#include "platform/env.h"

namespace kestrove {

std::expected<void, std::string> start_detached_thread(std::function<void()> body)
{
    try {
        std::thread(std::move(body)).detach();
        return {};
    } catch (const std::system_error& error) {
        return std::unexpected(platform::system_error_text(error.code().value()));
    }
}

}  // namespace kestrove

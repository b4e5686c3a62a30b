#include "platform/process_end.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <unistd.h>

namespace kestrove::platform {
namespace {

// The thread that ends the process, 0 until one does.
std::atomic<pid_t> ending_thread{0};
static_assert(std::atomic<pid_t>::is_always_lock_free, "taken in signal handlers");

// The ending thread comes here again only from a fault or a signal on its way
// out, and would wait for itself: it ends at once.
void take_the_end(int status)
{
    const pid_t self = ::gettid();
    pid_t first = 0;
    if (ending_thread.compare_exchange_strong(first, self)) return;
    if (first == self) ::_exit(status);
    for (;;) ::pause();
}

void write_error_output(std::string_view text)
{
    while (!text.empty()) {
        const ssize_t written = ::write(STDERR_FILENO, text.data(), text.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return;
        text.remove_prefix(static_cast<std::size_t>(written));
    }
}

}  // namespace

void end_process(int status, std::string_view error_output)
{
    take_the_end(status);
    std::fflush(stdout);
    std::fflush(stderr);
    write_error_output(error_output);
    ::_exit(status);
}

void end_process_from_signal(int status, std::string_view error_output)
{
    take_the_end(status);
    write_error_output(error_output);
    ::_exit(status);
}

}  // namespace kestrove::platform

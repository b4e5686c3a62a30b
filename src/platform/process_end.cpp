#include "platform/process_end.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <unistd.h>

namespace kestrove::platform {
namespace {

std::atomic<bool> ending{false};
static_assert(std::atomic<bool>::is_always_lock_free, "taken in signal handlers");

void take_the_end()
{
    if (ending.exchange(true))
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
    take_the_end();
    std::fflush(stdout);
    std::fflush(stderr);
    write_error_output(error_output);
    ::_exit(status);
}

void end_process_from_signal(int status, std::string_view error_output)
{
    take_the_end();
    write_error_output(error_output);
    ::_exit(status);
}

}  // namespace kestrove::platform

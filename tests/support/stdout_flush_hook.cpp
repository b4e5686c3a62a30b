/*
 * Replaces stdout with a fopencookie stream whose write callback runs the hook and reports every
 * byte as written, while the bytes themselves go nowhere; its close callback frees the hook. The
 * text put in at once means the next flush always has something to write out.
 */
#include "stdout_flush_hook.h"

#include <cstdio>
#include <sys/types.h>
#include <utility>

namespace kestrove::testing {
namespace {

ssize_t call_on_flush(void* hook, const char*, std::size_t size)
{
    (*static_cast<std::function<void()>*>(hook))();
    return static_cast<ssize_t>(size);
}

int forget_hook(void* hook)
{
    delete static_cast<std::function<void()>*>(hook);
    return 0;
}

}  // namespace

void hook_stdout_flush(std::function<void()> on_flush)
{
    auto* hook = new std::function<void()>(std::move(on_flush));
    stdout = ::fopencookie(hook, "w", cookie_io_functions_t{nullptr, call_on_flush, nullptr, forget_hook});
    std::fputs("pending", stdout);
}

}  // namespace kestrove::testing

// The wait for pause() on real threads blocked in real calls. The bare ppoll
// row is what glibc's pause() is on arm64, so that form is checked here too.
#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <ctime>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <poll.h>
#include <string>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

#include "proc_stat.h"
#include "process_runner.h"

namespace kestrove {
namespace {

// Raw calls, so that the arguments are exactly these; the kernel's signal set
// is smaller than glibc's.
constexpr std::size_t kernel_sigset_size = _NSIG / 8;

void bare_ppoll() { ::syscall(SYS_ppoll, nullptr, 0, nullptr, nullptr, kernel_sigset_size); }

// Also a wait for a signal alone, with the same arguments as the bare ppoll.
void bare_pselect() { ::syscall(SYS_pselect6, 0, nullptr, nullptr, nullptr, nullptr, nullptr); }

void ppoll_with_a_descriptor()
{
    int never_written[2];
    if (::pipe(never_written) != 0) return;
    pollfd readable{never_written[0], POLLIN, 0};
    ::syscall(SYS_ppoll, &readable, 1, nullptr, nullptr, kernel_sigset_size);
}

void ppoll_with_a_time_out()
{
    timespec hour{3600, 0};
    ::syscall(SYS_ppoll, nullptr, 0, &hour, nullptr, kernel_sigset_size);
}

void ppoll_with_a_mask()
{
    sigset_t none;
    sigemptyset(&none);
    ::syscall(SYS_ppoll, nullptr, 0, nullptr, &none, kernel_sigset_size);
}

// The test holds it for the rest of the process.
std::mutex held;

void hold_the_lock() { held.lock(); }

void wait_on_the_held_lock() { held.lock(); }

#ifdef SYS_pause
constexpr long pause_call = SYS_pause;
#else
constexpr long pause_call = SYS_ppoll;
#endif

struct Wait {
    const char* name;
    void (*blocks)();
    long call;  // what it is blocked in
    bool counts;
    void (*before)() = nullptr;  // on the test's thread
};

const Wait waits[] = {
    {"Pause", [] { ::pause(); }, pause_call, true},
    {"PpollWithNothingToWatch", bare_ppoll, SYS_ppoll, true},
    {"PpollWithADescriptor", ppoll_with_a_descriptor, SYS_ppoll, false},
    {"PpollWithATimeOut", ppoll_with_a_time_out, SYS_ppoll, false},
    {"PpollWithAMask", ppoll_with_a_mask, SYS_ppoll, false},
    {"PselectWithNothingToWatch", bare_pselect, SYS_pselect6, false},
    {"AHeldLock", wait_on_the_held_lock, SYS_futex, false, hold_the_lock},
};

void PrintTo(const Wait& wait, std::ostream* out) { *out << wait.name; }

class ThreadBlockedIn : public ::testing::TestWithParam<Wait> {};

TEST_P(ThreadBlockedIn, CountsAsPauseOnlyInTheCallThatPauseMakes)
{
    const Wait& wait = GetParam();
    if (wait.before) wait.before();
    // Shared, as the thread stays blocked for the rest of the process.
    const auto thread = std::make_shared<std::atomic<pid_t>>(0);
    std::thread([thread, blocks = wait.blocks] {
        *thread = ::gettid();
        blocks();
    }).detach();
    std::optional<testing::BlockedCall> call;
    ASSERT_TRUE(testing::eventually([&] {
        call = *thread != 0 ? testing::blocked_call(*thread) : std::nullopt;
        return call && call->number == wait.call;
    })) << "the thread was never seen blocked in call " << wait.call;
    EXPECT_EQ(testing::is_pause(*call), wait.counts);
}

INSTANTIATE_TEST_SUITE_P(Cases, ThreadBlockedIn, ::testing::ValuesIn(waits),
                         [](const ::testing::TestParamInfo<Wait>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kestrove

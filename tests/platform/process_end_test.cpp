// The end of the process while it is under way: the ending thread faulting
// inside it, or another thread asking for an end meanwhile. Each runs in a
// child process of its own, which must end well within the wait.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <ostream>
#include <string>
#include <unistd.h>

#include "platform/process_end.h"
#include "proc_stat.h"
#include "process_runner.h"
#include "stdout_flush_hook.h"

namespace kestrove {
namespace {

using namespace std::chrono_literals;

// The standard output with something to flush, which calls `during` when it is.
void end_with_pending_output(void (*during)())
{
    testing::hook_stdout_flush(during);
    platform::end_process(3, "first\n");
}

void on_fault(int) { platform::end_process_from_signal(4, "second\n"); }

void fault()
{
    struct sigaction action{};
    action.sa_handler = on_fault;
    ::sigaction(SIGSEGV, &action, nullptr);
    // Read at run time, so that the compiler cannot see the null pointer.
    static volatile std::uintptr_t nowhere = 0;
    *reinterpret_cast<volatile int*>(nowhere) = 1;
}

// Another thread asks for an end and is left waiting before the first goes
// on. Waiting means pause(): a thread that went past the wait would sleep
// too, on the standard output's lock, which the first end holds here.
void end_from_another_thread()
{
    if (!testing::runs_until_it_pauses([] { platform::end_process(5, "other\n"); }, 10s))
        std::fputs("the other thread did not wait for the first end\n", stderr);
}

struct Meanwhile {
    const char* name;
    void (*during)();
    int exit_status;
    const char* err;
};

const Meanwhile cases[] = {
    // At once, with the status of the second end: the first text was not yet
    // written and the thread may have faulted in writing it.
    {"AFaultOfTheEndingThreadEndsTheProcessAtOnce", fault, 4, ""},
    {"AnotherThreadWaitsForTheFirstEnd", end_from_another_thread, 3, "first\n"},
};

void PrintTo(const Meanwhile& meanwhile, std::ostream* out) { *out << meanwhile.name; }

class ProcessEnd : public ::testing::TestWithParam<Meanwhile> {};

TEST_P(ProcessEnd, WhileUnderWay)
{
    const Meanwhile& meanwhile = GetParam();
    const testing::ProcessResult end = testing::run_in_child([&] { end_with_pending_output(meanwhile.during); });
    ASSERT_FALSE(end.timed_out) << "the process hung in its end; error output: " << end.err;
    EXPECT_EQ(end.end_signal, 0);
    EXPECT_EQ(end.exit_status, meanwhile.exit_status);
    EXPECT_EQ(end.err, meanwhile.err);
}

INSTANTIATE_TEST_SUITE_P(Cases, ProcessEnd, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<Meanwhile>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kestrove

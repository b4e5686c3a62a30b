// Faults that are no lost display, with the launcher's window-system handlers
// in place, while the window system is set up and after: each stays the crash
// it is, ended by its own signal, and a handler that came before the
// launcher's (a crash reporter) is handed the fault itself. Faults of other
// threads while the end on a lost X server runs wait for that end instead.
#include <gtest/gtest.h>

#include <csignal>
#include <ostream>
#include <string>

#include "process_runner.h"

namespace kestrove {
namespace {

struct Fault {
    const char* name;
    const char* moment;  // fault_probe's
    const char* how;
    int end_signal;
    const char* reported;  // what the probe's own handler was handed
};

// A write through a null pointer is SEGV_MAPERR (1); a signal sent by kill
// is SI_USER (0), once sent again by the handler that re-raises it SI_TKILL
// (-6).
const Fault faults[] = {
    {"ANullWriteWhileTheWindowSystemIsSetUp", "set-up", "null-write", SIGSEGV, "si_code 1\n"},
    {"ANullWriteOnceItIsSetUp", "after", "null-write", SIGSEGV, "si_code 1\n"},
    {"ASentSigsegvWhileTheWindowSystemIsSetUp", "set-up", "sent", SIGSEGV, "si_code 0\n"},
    {"ASentSigsegvOnceItIsSetUp", "after", "sent", SIGSEGV, "si_code -6\n"},
    {"AnAbortOnceItIsSetUp", "after", "abort", SIGABRT, "si_code -6\n"},
    // Only while the window system is set up is a fatal message of Qt a failed start.
    {"AFatalMessageOnceItIsSetUp", "after", "fatal", SIGABRT, "si_code -6\n"},
};

void PrintTo(const Fault& fault, std::ostream* out) { *out << fault.name; }

class WindowSystemFaults : public ::testing::TestWithParam<Fault> {};

TEST_P(WindowSystemFaults, EndTheProcessByTheirOwnSignal)
{
    const Fault& fault = GetParam();
    testing::XvfbServer x;
    const auto ended = testing::run_process({FAULT_PROBE_PATH, fault.moment, fault.how},
                                            {{"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", x.display()}});
    EXPECT_EQ(ended.end_signal, fault.end_signal) << "status " << ended.exit_status << ": " << ended.err;
    EXPECT_NE(ended.err.find(fault.reported), std::string::npos) << ended.err;
    EXPECT_EQ(ended.err.find("Error: "), std::string::npos) << ended.err;
}

INSTANTIATE_TEST_SUITE_P(Faults, WindowSystemFaults, ::testing::ValuesIn(faults),
                         [](const ::testing::TestParamInfo<Fault>& info) { return std::string(info.param.name); });

struct FaultInTheEnd {
    const char* name;
    const char* how;  // fault_probe's
};

const FaultInTheEnd faults_in_the_end[] = {{"ANullWrite", "null-write"}, {"AnAbort", "abort"}};

void PrintTo(const FaultInTheEnd& fault, std::ostream* out) { *out << fault.name; }

class FaultsOfAnotherThreadWhileTheEndOnALostDisplayRuns : public ::testing::TestWithParam<FaultInTheEnd> {};

TEST_P(FaultsOfAnotherThreadWhileTheEndOnALostDisplayRuns, WaitForThatEndWithStatusOne)
{
    testing::XvfbServer x;
    const auto ended = testing::run_process({FAULT_PROBE_PATH, "lost", GetParam().how},
                                            {{"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", x.display()}});
    EXPECT_EQ(ended.end_signal, 0) << ended.err;
    EXPECT_EQ(ended.exit_status, 1) << ended.err;
    EXPECT_NE(ended.err.find("Error: a conexão com o sistema de janelas caiu: The X11 connection broke (error 1). "
                             "Did the X11 server die?\n"),
              std::string::npos)
        << ended.err;
    // Neither handed to the handler that came before the launcher's nor let go before the end.
    EXPECT_EQ(ended.err.find("si_code"), std::string::npos) << ended.err;
    EXPECT_EQ(ended.err.find("did not wait"), std::string::npos) << ended.err;
}

// SIGPIPE, whose default action would end the process before Xlib or Qt
// could tell that the connection broke.
TEST(ARequestWrittenToALostDisplay, EndsWithStatusOneNotByABrokenPipe)
{
    testing::XvfbServer x;
    const auto ended = testing::run_process({FAULT_PROBE_PATH, "after", "write-lost"},
                                            {{"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", x.display()}});
    EXPECT_EQ(ended.end_signal, 0) << ended.err;
    EXPECT_EQ(ended.exit_status, 1) << ended.err;
    EXPECT_NE(ended.err.find("Error: a conexão com o sistema de janelas caiu: "), std::string::npos) << ended.err;
}

INSTANTIATE_TEST_SUITE_P(Faults, FaultsOfAnotherThreadWhileTheEndOnALostDisplayRuns,
                         ::testing::ValuesIn(faults_in_the_end),
                         [](const ::testing::TestParamInfo<FaultInTheEnd>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace kestrove

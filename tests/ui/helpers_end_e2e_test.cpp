// Whatever a test starts ends with it, however the test process ends: a test
// program (helpers_probe.cpp) starts one of every kind of helper (our Python
// servers and scripts, the buses at_spi.py starts, Xvfb, a launcher copy and
// a program it opens, a dummy, a program the code under test starts) and
// then dies with them all running. The helpers have no name of the
// launcher's fixed ones and are told apart from other tests' processes by id
// and start time.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

#include "env_override.h"
#include "helpers_list.h"
#include "proc_stat.h"
#include "process_runner.h"
#include "spawned_program.h"
#include "temp_dir.h"

namespace kestrove {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

struct Helper {
    pid_t pid = 0;
    std::string start;  // the start time, in clock ticks since boot
    pid_t parent = 0;   // when the probe wrote it down
    std::string command;
};

// What the probe wrote down; those still running are killed when it goes,
// so a failed check leaves nothing either.
class Helpers {
public:
    explicit Helpers(const fs::path& list)
    {
        std::istringstream lines(testing::read_file(list));
        lines >> launcher_;
        for (Helper helper; lines >> helper.pid >> helper.start >> helper.parent && std::getline(lines, helper.command);)
            all_.push_back(helper);
    }
    ~Helpers()
    {
        for (const Helper& helper : running()) {
            // Through a handle, checked again: an id reused meanwhile is another process's.
            const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, helper.pid, 0));
            if (pidfd < 0) continue;
            if (runs(helper)) ::syscall(SYS_pidfd_send_signal, pidfd, SIGKILL, nullptr, 0);
            ::close(pidfd);
        }
        // What a bus helper killed by CTest could not remove.
        std::error_code ignored;
        for (const fs::path& folder : bus_folders()) fs::remove_all(folder, ignored);
    }
    Helpers(const Helpers&) = delete;
    Helpers& operator=(const Helpers&) = delete;

    bool any(const std::string& part) const
    {
        for (const Helper& helper : all_)
            if (helper.command.find(part) != std::string::npos) return true;
        return false;
    }
    // The process the list names as the launcher, when it is one of the list.
    const Helper* launcher() const
    {
        const auto at = std::ranges::find(all_, launcher_, &Helper::pid);
        return at == all_.end() ? nullptr : &*at;
    }
    // The folders at_spi.py made for the buses' sockets, as each session bus's address names them.
    std::vector<fs::path> bus_folders() const
    {
        const std::string option = "--address=unix:path=";
        std::vector<fs::path> folders;
        for (const Helper& helper : all_)
            if (const auto at = helper.command.find(option + "/tmp/kestrove-bus-");
                helper.command.find("dbus-daemon --session ") != std::string::npos && at != std::string::npos) {
                const auto path = at + option.size();
                folders.push_back(fs::path(helper.command.substr(path, helper.command.find(' ', path) - path)).parent_path());
            }
        return folders;
    }
    std::vector<Helper> running() const
    {
        std::vector<Helper> left;
        for (const Helper& helper : all_)
            if (runs(helper)) left.push_back(helper);
        return left;
    }
    // A program the launcher started, adopted since the probe wrote it down
    // (the launcher has ended), or a process below one. The launcher is
    // known by its process id: in a checkout in a folder named after it,
    // every helper's command line holds its name.
    bool left_by_the_launcher(const Helper& helper) const
    {
        for (auto at = std::ranges::find(all_, helper.pid, &Helper::pid); at != all_.end();) {
            const auto parent = std::ranges::find(all_, at->parent, &Helper::pid);
            const auto stat = testing::read_proc_stat(at->pid);
            if (parent != all_.end() && parent->pid == launcher_ && stat && stat->start_time == at->start &&
                stat->parent != at->parent)
                return true;
            at = parent;
        }
        return false;
    }

private:
    // Neither ended nor a zombie, nor a later process with the same id.
    static bool runs(const Helper& helper)
    {
        const auto stat = testing::read_proc_stat(helper.pid);
        return stat && stat->state != 'Z' && stat->start_time == helper.start;
    }

    pid_t launcher_ = 0;
    std::vector<Helper> all_;
};

// A helper left behind, with the parent it had and the one it has now: an
// orphan adopted late tells which route it took.
std::string listing(const std::vector<Helper>& helpers)
{
    std::string text;
    for (const Helper& helper : helpers) {
        const auto stat = testing::read_proc_stat(helper.pid);
        text += "\n  " + std::to_string(helper.pid) + " (parent " + std::to_string(helper.parent) + ", now " +
                (stat ? std::to_string(stat->parent) : std::string("gone")) + "):" + helper.command;
    }
    return text;
}

// Every kind of helper the probe starts, by a part of its command line, and
// the launcher it names.
void expect_every_kind(const Helpers& helpers)
{
    for (const char* kind : {"Xvfb", "http_test_server.py", "demo-services.py", "at_spi.py bus", "dbus-daemon --session",
                             "at-spi-bus-launcher", "accessibility.conf", "x11_iconify_watch.py", "x11_close_window.py",
                             "kestrove-launcher", "helper-opened", "helper-dummy", "helper-detached"})
        EXPECT_TRUE(helpers.any(kind)) << "the probe started no " << kind;
    const Helper* launcher = helpers.launcher();
    ASSERT_NE(launcher, nullptr) << "the probe named no helper as the launcher";
    EXPECT_NE(launcher->command.find("/bin/kestrove-launcher"), std::string::npos) << launcher->command;
}

void expect_none_left(const Helpers& helpers)
{
    EXPECT_TRUE(testing::eventually([&] { return helpers.running().empty(); }, 30s))
        << "still running:" << listing(helpers.running());
    // Nor the sockets of the buses, outside the test's folders.
    EXPECT_FALSE(helpers.bus_folders().empty());
    for (const fs::path& folder : helpers.bus_folders()) EXPECT_FALSE(fs::exists(folder)) << folder;
}

struct Ending {
    const char* name;
    const char* how;  // KESTROVE_PROBE_END
    int signal;       // that ended the probe, 0 for an exit
    int exit_code;    // -1 for a signal
};

void PrintTo(const Ending& ending, std::ostream* out) { *out << ending.name; }

class HelpersEndWithTheTest : public ::testing::TestWithParam<Ending> {
protected:
    testing::TempDir dir;
    fs::path list = dir / "helpers";
};

TEST_P(HelpersEndWithTheTest, HoweverItDies)
{
    testing::EnvOverride env;
    env.set("KESTROVE_PROBE_END", GetParam().how).set("KESTROVE_PROBE_LIST", list.string());
    testing::SpawnedProgram probe(KESTROVE_HELPERS_PROBE, {});
    ASSERT_TRUE(probe.wait_for_end(240s)) << "the probe never ended";
    ASSERT_TRUE(fs::exists(list)) << "the probe did not start its helpers";
    const Helpers helpers(list);
    expect_every_kind(helpers);
    // As the test process itself ended: CTest reports what happened.
    EXPECT_EQ(probe.end_signal(), GetParam().signal);
    EXPECT_EQ(probe.exit_code(), GetParam().exit_code);
    expect_none_left(helpers);
}

const Ending endings[] = {
    {"ByACrash", "segv", SIGSEGV, -1},
    {"ByAnAbort", "abort", SIGABRT, -1},
    {"BySigkill", "kill", SIGKILL, -1},
    {"ByAnExitPastTheDestructors", "exit", 0, 3},
};
INSTANTIATE_TEST_SUITE_P(Endings, HelpersEndWithTheTest, ::testing::ValuesIn(endings),
                         [](const auto& info) { return std::string(info.param.name); });

// A terminal's ^C or a `kill` reaches the process the program started as.
TEST(HelpersEndWithTheTestWhen, ItIsAskedToEnd)
{
    const testing::TempDir dir;
    const fs::path list = dir / "helpers";
    testing::EnvOverride env;
    env.set("KESTROVE_PROBE_END", "hang").set("KESTROVE_PROBE_LIST", list.string());
    testing::SpawnedProgram probe(KESTROVE_HELPERS_PROBE, {});
    ASSERT_TRUE(testing::eventually([&] { return fs::exists(list) || probe.wait_for_end(0ms); }, 240s));
    ASSERT_TRUE(fs::exists(list)) << "the probe did not start its helpers";
    const Helpers helpers(list);
    ::kill(static_cast<pid_t>(probe.pid()), SIGTERM);
    ASSERT_TRUE(probe.wait_for_end(60s));
    EXPECT_EQ(probe.end_signal(), SIGTERM);
    expect_every_kind(helpers);
    expect_none_left(helpers);
}

// CTest's time-out kills the program and what runs below it one process at a
// time: it stops a process, looks through the process ids in ascending order
// for that process's children, which go the same way, and then kills it. That
// takes every helper whose parent is still in place when CTest comes to it.
// A program the launcher opened may not be: the launcher ends within some
// milliseconds once CTest has killed its X server, and the program goes to the
// nearest subreaper, the test process, then the guardian, where CTest may have
// looked past its id already (as when the ids have wrapped round at pid_max since
// the launcher started). It is then left running; anything else left fails.
TEST(HelpersEndWithTheTestWhen, CTestTimesItOut)
{
    const testing::TempDir dir;
    const fs::path list = dir / "helpers";
    testing::write_file(dir / "CTestTestfile.cmake",
                        "add_test(probe \"" KESTROVE_HELPERS_PROBE "\")\n"
                        "set_tests_properties(probe PROPERTIES TIMEOUT 600 TIMEOUT_AFTER_MATCH \"1;helpers started\" "
                        "ENVIRONMENT \"KESTROVE_PROBE_END=hang;KESTROVE_PROBE_LIST=" +
                            list.string() + "\")\n");
    const auto ctest = testing::run_process({"ctest", "--test-dir", dir.path().string(), "--output-on-failure"}, {}, 300s);
    ASSERT_NE(ctest.out.find("***Timeout"), std::string::npos) << ctest.out << ctest.err;
    ASSERT_TRUE(fs::exists(list)) << ctest.out;
    const Helpers helpers(list);
    expect_every_kind(helpers);
    const auto unexpected = [&] {
        std::vector<Helper> left = helpers.running();
        std::erase_if(left, [&](const Helper& helper) { return helpers.left_by_the_launcher(helper); });
        return left;
    };
    EXPECT_TRUE(testing::eventually([&] { return unexpected().empty(); }, 30s)) << "still running:" << listing(unexpected());
    if (const auto left = helpers.running(); !left.empty())
        std::cout << "left running by the launcher, which ended before CTest came to it:" << listing(left) << std::endl;
}

// The launcher is told from the other helpers by its process id, whatever
// their command lines hold: in a checkout in a folder named kestrove-launcher,
// every helper's names it. Each program here starts a sleep and is killed,
// so that the sleep is adopted as a program the launcher opened would be.
TEST(HelpersLeftByTheLauncher, AreThoseOfItsProcessNotOfItsNameInACommandLine)
{
    const testing::TempDir dir;
    const fs::path checkout = dir / "kestrove-launcher";
    const struct {
        fs::path program;
        bool excused;
    } starters[] = {
        {checkout / "build" / "kestrove-launcher", true},  // the launcher
        {checkout / "tests" / "support" / "x11_close_window.py", false},
    };
    std::vector<std::unique_ptr<testing::SpawnedProgram>> started;
    for (const auto& starter : starters)
        started.push_back(
            std::make_unique<testing::SpawnedProgram>(testing::write_script(starter.program, "sleep 600 &\nwait\n"),
                                                      std::vector<std::string>{}));
    ASSERT_TRUE(testing::eventually([&] {
        return std::ranges::all_of(started, [](const auto& program) { return !testing::children_of(program->pid()).empty(); });
    }));
    testing::write_helpers_list(dir / "helpers", started.front()->pid(), ::getpid());
    for (const auto& program : started) {
        ::kill(static_cast<pid_t>(program->pid()), SIGKILL);
        ASSERT_TRUE(program->wait_for_end());
    }
    const Helpers helpers(dir / "helpers");
    ASSERT_EQ(helpers.running().size(), std::size(starters)) << listing(helpers.running());
    for (const Helper& left : helpers.running()) {
        const auto by = std::ranges::find(started, static_cast<std::uint32_t>(left.parent), &testing::SpawnedProgram::pid);
        ASSERT_NE(by, started.end()) << listing({left});
        EXPECT_EQ(helpers.left_by_the_launcher(left), starters[by - started.begin()].excused)
            << starters[by - started.begin()].program;
    }
}

}  // namespace
}  // namespace kestrove

// A SIGSEGV that another process sends the launcher ends it by that signal,
// while its window system is set up as well as once its window is shown: a
// fault that is no lost display never passes for a failed start.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "launcher_copy.h"
#include "process_runner.h"

namespace kestrove {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

enum class Moment { setting_up, shown };

struct Sent {
    const char* name;
    Moment moment;
};

const Sent moments[] = {
    {"WhileTheWindowSystemIsSetUp", Moment::setting_up},
    {"OnceTheWindowIsShown", Moment::shown},
};

void PrintTo(const Sent& sent, std::ostream* out) { *out << sent.name; }

class SigsegvSent : public ::testing::TestWithParam<Sent> {};

TEST_P(SigsegvSent, EndsTheLauncherBySigsegv)
{
    const Moment moment = GetParam().moment;
    testing::LauncherCopy copy;
    testing::XvfbServer x;
    const fs::path ready = copy.home / "watching";
    std::unique_ptr<testing::ChildProcess> watcher;
    if (moment == Moment::shown) {
        watcher = std::make_unique<testing::ChildProcess>(
            std::vector<std::string>{"/usr/bin/python3",
                                     (testing::source_dir() / "tests/support/x11_map_watch.py").string(),
                                     ready.string(), "Kestrove Launcher"},
            std::map<std::string, std::optional<std::string>>{{"DISPLAY", x.display()}});
        const bool watching = testing::eventually([&] { return fs::exists(ready) || !watcher->running(); }, 30s);
        ASSERT_TRUE(watching && fs::exists(ready)) << watcher->wait(0ms).err;
    } else {
        // The launcher's connection then waits unanswered, and the launcher
        // inside the set-up of its window system, until the server goes on.
        x.stop();
    }
    auto env = copy.environment("xcb");
    env["DISPLAY"] = x.display();
    testing::ChildProcess launcher({copy.launcher().string()}, env);
    const auto there = [&] {
        if (moment == Moment::setting_up) return x.waiting_connections() > 0;
        return !watcher->running() && watcher->wait(0ms).exit_status == 0;
    };
    ASSERT_TRUE(testing::eventually([&] { return there() || !launcher.running(); }, 60s) && launcher.running())
        << launcher.wait(0ms).err;

    ::kill(launcher.pid(), SIGSEGV);
    const testing::ProcessResult ended = launcher.wait(60s);
    EXPECT_EQ(ended.end_signal, SIGSEGV) << "status " << ended.exit_status << ": " << ended.err;
    EXPECT_EQ(ended.err.find("Error: "), std::string::npos) << ended.err;
}

INSTANTIATE_TEST_SUITE_P(Moments, SigsegvSent, ::testing::ValuesIn(moments),
                         [](const ::testing::TestParamInfo<Sent>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kestrove

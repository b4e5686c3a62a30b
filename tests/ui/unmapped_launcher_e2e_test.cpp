// The real launcher on a private X server whose window manager never maps its
// window: shown but never drawn, it still starts its jobs.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "launcher_under_x.h"
#include "unmapping_window_manager.h"

namespace kestrove {
namespace {

using namespace std::chrono_literals;
using testing::ChildProcess;
using testing::Response;

// Runs the built launcher with a window manager that takes its window off the screen; `manager` is
// declared first, so it is built before `game` and after the base's `x` and `root`.
class UnmappedLauncher : public testing::LauncherUnderX {
protected:
    testing::UnmappingWindowManager manager{x, root.path()};
    // A second HTTP server stands in for the game server, so its single request is recorded apart
    // from the document server's.
    testing::TestServer game = testing::TestServer::http();
};

// Its four jobs ask the loopback servers for their documents.
TEST_F(UnmappedLauncher, StillAsksForEveryStartUpDocument)
{
    // `failure_to_hold` gives a value only when the manager could not take hold of the display,
    // and that value is the message printed.
    const auto held = manager.failure_to_hold();
    ASSERT_FALSE(held) << *held;
    server.route("/news.json", Response::json(R"({"news":[{"title":"Nova"}]})"));
    server.route("/stats", Response::json(R"({"success":true,"totals":{"histories_created":8}})"));
    server.route("/version.json",
                 Response::json(R"({"version":"0.0.1","downloadUrl":"https://127.0.0.1:9/k.exe","sha256":"00"})"));
    game.route("/dynamic.json", Response::json(R"({"clients":1,"sv_maxclients":2})"));
    std::string config = testing::read_file(bin / "config.json");
    // Replaces the first occurrence of `closed` in the config with `open`.
    const auto point_at = [&](const std::string& closed, const std::string& open) {
        config.replace(config.find(closed), closed.size(), open);
    };
    point_at("https://127.0.0.1:9/news.json", server.url("/news.json"));
    point_at("https://127.0.0.1:9/stats", server.url("/stats"));
    point_at("https://127.0.0.1:9/version.json", server.url("/version.json"));
    point_at("\"127.0.0.1:9\"", "\"" + game.authority() + "\"");
    testing::write_file(bin / "config.json", config);

    ChildProcess launcher({(bin / "kestrove-launcher").string()}, environment());
    // Sorted, so the order in which the jobs run makes no difference; `every` is already in that
    // order because "GET" sorts before "POST".
    const auto asked = [&] {
        std::vector<std::string> targets;
        for (const auto& request : server.requests()) targets.push_back(request.method + " " + request.target);
        for (const auto& request : game.requests()) targets.push_back(request.method + " " + request.target);
        std::ranges::sort(targets);
        return targets;
    };
    const std::vector<std::string> every{"GET /dynamic.json", "GET /news.json", "GET /version.json", "POST /stats"};
    // Stops waiting early if the launcher exits, so a crash fails at once instead of after 30
    // seconds.
    const bool all_asked = testing::eventually([&] { return asked() == every || !launcher.running(); }, 30s);
    // Read before the kill, so the message can tell a launcher that ended on its own from one that
    // was still running.
    const bool was_running = launcher.running();
    launcher.kill();
    const auto ended = launcher.wait(10s);
    ASSERT_TRUE(all_asked && was_running) << "the launcher " << (was_running ? "runs" : "ended") << "; asked for "
                                          << asked().size() << " of 4 documents; wrote: " << ended.err
                                          << "\nits log: " << log_text();
    // The premise: its window asked to be mapped and was kept off the screen.
    EXPECT_TRUE(testing::eventually([&] { return !manager.kept().empty(); }, 30s));
    // Checked again after the kill: a request repeated after the first match makes the list longer
    // and fails here.
    EXPECT_EQ(asked(), every);
}

}  // namespace
}  // namespace kestrove

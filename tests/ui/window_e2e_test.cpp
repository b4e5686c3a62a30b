// The real launcher under a private Xvfb, clicked as a player clicks it:
// each control fires its callback (a fake RedM and a fake xdg-open record
// what they are given), the header drags the window, and screenshots of the
// default and the busy window match their reviewed pictures.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "launcher_under_x.h"
#include "window_probe.h"

namespace kestrove {
namespace {

using namespace std::chrono_literals;
using testing::ChildProcess;
using testing::env_or_fail;
using testing::eventually;
using testing::lines_of;
using testing::read_file;
namespace fs = std::filesystem;

// The launcher's own environment under Xvfb, shared with the dialogs' tests.
class LauncherWindow : public testing::LauncherUnderX {};

TEST_F(LauncherWindow, EveryControlFiresItsCallbackAndTheWindowLooksAsReviewed)
{
    // Where the controls are, from the item tree of the same window offscreen.
    std::map<std::string, QPointF> at;
    {
        testing::LiveWindow offscreen;
        for (const char* name : {"play_button", "voice_button", "teamspeak_button", "dash_button", "site_button",
                                 "minimize_box", "close_box"})
            at[name] = testing::centre_of(offscreen.item(name));
    }

    const fs::path ready = root / "watch-ready";
    ChildProcess watcher({"/usr/bin/python3", env_or_fail("KESTROVE_SOURCE_DIR") + "/tests/ui/x11_iconify_watch.py",
                          ready.string(), "60"},
                         {{"DISPLAY", x.display()}});
    ASSERT_TRUE(eventually([&] { return fs::exists(ready); }));

    const auto launcher = launch();
    ASSERT_TRUE(eventually([&] { return jobs_answered(); })) << log_text();
    pointer_away();
    ASSERT_NO_FATAL_FAILURE(expect_screenshot("window-default"));

    // A drag of the header moves the window by the pointer's distance.
    const QPoint from = window_position();
    drag({300, 30}, {100, 50});
    EXPECT_TRUE(eventually([&] { return window_position() == from + QPoint(100, 50); }, 5s))
        << "window at " << window_position().x() << "," << window_position().y();

    click(at["dash_button"]);
    click(at["site_button"]);
    click(at["teamspeak_button"]);
    const std::vector<std::string> links{"https://127.0.0.1:9/dash", "https://127.0.0.1:9/",
                                         "ts3server://127.0.0.1?nickname=MAQUINA"};
    EXPECT_TRUE(eventually([&] { return lines_of(opened).size() >= 3; }));
    EXPECT_EQ(lines_of(opened), links);

    click(at["play_button"]);
    EXPECT_TRUE(eventually([&] { return lines_of(redm_args).size() == 2; }));
    EXPECT_EQ(lines_of(redm_args), (std::vector<std::string>{"+connect", "127.0.0.1:9"}));

    // The voice-chat install: busy until its download answers, which it never does here.
    click(at["voice_button"]);
    ASSERT_TRUE(eventually([&] { return server.requests().size() == 1; }));
    pointer_away();
    ASSERT_NO_FATAL_FAILURE(expect_screenshot("window-busy"));
    // While busy the voice-chat button fires nothing; the dashboard still does,
    // and since clicks are handled in order, the first one was ignored.
    click(at["voice_button"]);
    click(at["dash_button"]);
    EXPECT_TRUE(eventually([&] { return lines_of(opened).size() == 4; }));
    EXPECT_EQ(server.requests().size(), 1u);

    click(at["minimize_box"]);
    const auto watched = watcher.wait(20s);
    EXPECT_EQ(watched.exit_status, 0) << watched.err;
    EXPECT_NE(watched.out.find("iconify "), std::string::npos);

    click(at["close_box"]);
    const auto ended = launcher->wait(20s);
    EXPECT_EQ(ended.exit_status, 0) << ended.err;
    const std::string text = read_file(log);
    EXPECT_EQ(text.substr(text.size() - 21), " Launcher encerrado.\n");
}

}  // namespace
}  // namespace kestrove

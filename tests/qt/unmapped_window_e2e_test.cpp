// The toolkit in this process, showing its window on a private X server
// whose window manager never maps it: a window shown but never drawn.
#include <gtest/gtest.h>

#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>
#include <atomic>
#include <chrono>

#include "env_override.h"
#include "temp_dir.h"
#include "toolkit_window.h"
#include "unmapping_window_manager.h"

Q_IMPORT_QML_PLUGIN(Kestrove_UiPlugin)

namespace kestrove {
namespace {

using namespace std::chrono_literals;

// No frame ever comes, and the fallback makes the first frame ready a second
// after run began: not at once, and not never.
TEST(UnmappedWindow, FirstFrameShownIsReadyASecondAfterRunBegan)
{
    testing::TempDir folder;
    testing::XvfbServer x;
    testing::UnmappingWindowManager manager(x, folder.path());
    const auto held = manager.failure_to_hold();
    ASSERT_FALSE(held) << *held;
    testing::EnvOverride env;
    env.set("QT_QPA_PLATFORM", "xcb").set("DISPLAY", x.display());

    testing::ToolkitWindow made;
    const auto failure = made.make();
    ASSERT_FALSE(failure) << *failure;
    std::atomic<int> frames = 0;
    QObject::connect(made.quick, &QQuickWindow::frameSwapped, made.quick, [&] { ++frames; }, Qt::DirectConnection);
    const auto run = made.run_until_shown();
    EXPECT_TRUE(run.ran);

    // The premise: the window asked to be mapped (the manager may note it
    // late on a loaded machine), and nothing was drawn.
    EXPECT_TRUE(testing::eventually([&] { return !manager.kept().empty(); }, 30s));
    EXPECT_EQ(frames, 0);
    ASSERT_TRUE(run.ready_after.has_value()) << "not ready 30 s after run began";
    // Precise timers do not fire early; coarse ones up to 5 %.
    EXPECT_GE(*run.ready_after, 950ms) << std::chrono::duration_cast<std::chrono::milliseconds>(*run.ready_after).count()
                                       << " ms";
}

}  // namespace
}  // namespace kestrove

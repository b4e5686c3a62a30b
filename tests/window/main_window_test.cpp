/*
 * Tests MainWindow's properties, callback slots and WeakWindow handle without any native window.
 * Setters report a Property to the change listener only when the stored value actually changes. A
 * slot runs its handler only when one is set and not while that handler is already running. A
 * WeakWindow yields the window on the test's own thread while the window lives, never on a worker.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "window/main_window.h"

namespace kestrove {
namespace {

class RecordingWindow : public ::testing::Test {
protected:
    RecordingWindow()
    {
        // The listener records every Property a setter reports, in order, so each test compares
        // the whole sequence.
        window.set_change_listener([this](Property property) { changes.push_back(property); });
    }
    MainWindow window;
    std::vector<Property> changes;
};

TEST_F(RecordingWindow, AnEqualValueChangesNothing)
{
    window.set_busy(true);
    window.set_busy(true);
    window.set_status_text("Pronto");
    window.set_status_text("Pronto");
    window.set_player_name("PARCEIRO");  // the default itself
    window.set_progress(150.0f);
    window.set_progress(150.0f);
    // Repeated equal values and the default player name add nothing, leaving one entry per
    // property that really changed.
    EXPECT_EQ(changes, (std::vector<Property>{Property::busy, Property::status_text, Property::progress}));
    EXPECT_EQ(window.progress(), 150.0f);  // held as set: the bar clamps, not the property
}

TEST_F(RecordingWindow, EveryNewsModelIsAChangeEvenWithTheSameRows)
{
    const std::vector<NewsRow> rows{{"Título", "01/12", "Corpo"}};
    window.set_news_items(std::make_shared<const std::vector<NewsRow>>(rows));
    // A fresh shared vector holding identical rows still counts as a second change.
    window.set_news_items(std::make_shared<const std::vector<NewsRow>>(rows));
    EXPECT_EQ(changes.size(), 2u);
    EXPECT_EQ(window.news_row_count(), 1u);
}

TEST_F(RecordingWindow, WithoutAHandlerNothingHappens)
{
    int calls = 0;
    window.play.set_handler([&] { ++calls; });
    ASSERT_TRUE(window.play.has_handler());
    window.play.set_handler(nullptr);  // a slot emptied again is as good as one never set
    EXPECT_FALSE(window.play.has_handler());
    // Firing empty slots of every arity, with or without arguments, runs nothing and touches no
    // property.
    window.play.fire();
    window.save_redm_path.fire("C:\\RedM.exe");
    window.move_window.fire(1.0f, 2.0f);
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(changes.empty());
    EXPECT_FALSE(window.save_redm_path.has_handler());
    EXPECT_FALSE(window.move_window.has_handler());
    // Firing did not leave anything in the slots either.
    window.play.set_handler([&] { ++calls; });
    window.play.fire();
    EXPECT_EQ(calls, 1);
}

TEST(MainWindowCallbacks, ANestedFiringWhileTheHandlerRunsDoesNothing)
{
    MainWindow window;
    int calls = 0;
    // The handler fires its own slot; that inner call is ignored, so calls rises by one and
    // nothing recurses.
    window.play.set_handler([&] {
        ++calls;
        window.play.fire();
    });
    window.play.fire();
    EXPECT_EQ(calls, 1);
    window.play.fire();  // the handler is back in its slot afterwards
    EXPECT_EQ(calls, 2);
}

TEST(MainWindowCallbacks, HandlersReceiveTheirArguments)
{
    MainWindow window;
    std::string typed;
    std::pair<float, float> moved;
    window.save_redm_path.set_handler([&](std::string path) { typed = std::move(path); });
    window.move_window.set_handler([&](float dx, float dy) { moved = {dx, dy}; });
    window.save_redm_path.fire("  \"D:\\Jogos\\RedM.exe\" ");
    window.move_window.fire(-3.5f, 12.0f);
    EXPECT_EQ(typed, "  \"D:\\Jogos\\RedM.exe\" ");
    EXPECT_EQ(moved, std::make_pair(-3.5f, 12.0f));
}

TEST(WeakWindowHandle, YieldsTheWindowOnlyOnItsOwnThreadAndWhileItLives)
{
    auto window = std::make_shared<MainWindow>();
    const WeakWindow weak(window);
    EXPECT_EQ(weak.upgrade(), window);

    std::shared_ptr<MainWindow> seen_on_worker = window;
    // Upgrading on a worker thread yields null even though the window is still alive.
    std::thread([&] { seen_on_worker = weak.upgrade(); }).join();
    EXPECT_EQ(seen_on_worker, nullptr);

    window.reset();
    EXPECT_EQ(weak.upgrade(), nullptr);
    // A default-constructed handle never yields a window.
    EXPECT_EQ(WeakWindow().upgrade(), nullptr);
}

TEST(WindowSurfaceDefault, AWindowWithoutNativeSurfaceStillAnswers)
{
    MainWindow window;
    // With no native surface behind it, the surface still reports scale 1, remembers a position
    // that was set and accepts minimize.
    EXPECT_EQ(window.surface().scale_factor(), 1.0);
    window.surface().set_position({40, 50});
    EXPECT_EQ(window.surface().position(), (WindowPosition{40, 50}));
    window.surface().minimize();
}

}  // namespace
}  // namespace kestrove

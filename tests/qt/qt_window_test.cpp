#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QWindow>
#include <QtQml/qqmlextensionplugin.h>
#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "qt_toolkit.h"
#include "toolkit_window.h"
#include "window/ui_loop.h"
#include "window_bridge.h"

Q_IMPORT_QML_PLUGIN(Kestrove_UiPlugin)

namespace kestrove {
namespace {

using testing::launcher_window;

bool process_events_until(const std::function<bool()>& done)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

TEST(WindowBridge, NotifiesQmlOnlyWhenAValueChanges)
{
    int argc = 1;
    char name[] = "test";
    char* argv[] = {name, nullptr};
    QGuiApplication app(argc, argv);
    MainWindow window;
    WindowBridge bridge(window);
    QSignalSpy busy(&bridge, &WindowBridge::busyChanged);
    window.set_busy(true);
    window.set_busy(true);
    EXPECT_EQ(busy.count(), 1);
    EXPECT_TRUE(bridge.busy());

    // One news model for the window's life; the count tells only of changes.
    QSignalSpy count(&bridge, &WindowBridge::news_countChanged);
    QAbstractListModel* model = bridge.news_items();
    const auto deliver = [&](std::vector<NewsRow> rows) {
        window.set_news_items(std::make_shared<const std::vector<NewsRow>>(std::move(rows)));
    };
    deliver({{"Título", "2026-12-01", "Corpo"}});
    deliver({{"Outro título", "2026-12-02", "Outro corpo"}});
    EXPECT_EQ(count.count(), 1);
    EXPECT_EQ(bridge.news_items(), model);
    EXPECT_EQ(model->data(model->index(0, 0), NewsListModel::TitleRole).toString(), QString("Outro título"));
    EXPECT_EQ(bridge.news_count(), 1);
    deliver({});
    EXPECT_EQ(count.count(), 2);
    EXPECT_EQ(bridge.news_count(), 0);

    int plays = 0;
    window.play.set_handler([&] { ++plays; });
    QMetaObject::invokeMethod(&bridge, "play");
    EXPECT_EQ(plays, 1);
    std::string typed;
    window.save_redm_path.set_handler([&](std::string path) { typed = path; });
    QMetaObject::invokeMethod(&bridge, "save_redm_path", Q_ARG(QString, QString(" C:\\Jogos\\RedM.exe")));
    EXPECT_EQ(typed, " C:\\Jogos\\RedM.exe");
}

TEST(QtToolkit, CreatesTheFixedFramelessWindowAndDeliversFromWorkers)
{
    QtToolkit toolkit;
    auto created = toolkit.create_window();
    ASSERT_TRUE(created.has_value()) << created.error();
    std::shared_ptr<MainWindow> window = std::move(*created);
    QQuickWindow* quick = launcher_window();
    ASSERT_NE(quick, nullptr);
    EXPECT_EQ(quick->title(), QString("Kestrove Launcher"));
    EXPECT_EQ(quick->width(), 980);
    EXPECT_EQ(quick->height(), 760);
    EXPECT_EQ(quick->minimumSize(), QSize(980, 760));
    EXPECT_EQ(quick->maximumSize(), QSize(980, 760));
    EXPECT_TRUE(quick->flags().testFlag(Qt::FramelessWindowHint));
    EXPECT_EQ(quick->color(), QColor("#0f0c09"));
    EXPECT_FALSE(quick->isVisible());  // shown only by run

    const WeakWindow weak(window);
    const auto ui_thread = std::this_thread::get_id();
    std::thread::id delivered_on;
    std::thread([weak, &delivered_on] {
        post_to_ui([weak, &delivered_on] {
            delivered_on = std::this_thread::get_id();
            if (auto strong = weak.upgrade()) strong->set_status_text("entregue");
        });
    }).join();
    ASSERT_TRUE(process_events_until([&] { return window->status_text() == "entregue"; }));
    EXPECT_EQ(delivered_on, ui_thread);

    // The window's QML reads the launcher's properties.
    window->set_player_name("ANA");
    EXPECT_EQ(quick->property("launcher").value<QObject*>()->property("player_name").toString(), QString("ANA"));

    // Posted from a worker once the window that run showed is drawn, the
    // quit request ends the loop that run started.
    const std::shared_future<void> shown = toolkit.first_frame_shown();
    EXPECT_EQ(shown.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
    std::thread([shown] {
        shown.wait();
        post_to_ui([] { quit_event_loop(); });
    }).detach();
    const auto ran = toolkit.run(*window);
    EXPECT_TRUE(ran.has_value());
    EXPECT_FALSE(quick->isVisible());

    window.reset();
    EXPECT_EQ(weak.upgrade(), nullptr);
    EXPECT_EQ(launcher_window(), nullptr);  // the scene went with the window
}

// What a test sees of the first frame around the toolkit's own handler: a
// handler connected before run connects the toolkit's runs before it in every
// emission, on the same thread, and one connected while run shows the window
// runs after it.
struct FrameWatch {
    FrameWatch(QQuickWindow* quick, std::shared_future<void> shown)
    {
        QObject::connect(quick, &QQuickWindow::frameSwapped, quick, [this] { ++frames; }, Qt::DirectConnection);
        QObject::connect(
            quick, &QWindow::visibleChanged, quick,
            [this, quick, shown] {
                QObject::connect(
                    quick, &QQuickWindow::frameSwapped, quick,
                    [this, shown] { after_first_swap.set_value({frames, ready(shown)}); },
                    static_cast<Qt::ConnectionType>(Qt::DirectConnection | Qt::SingleShotConnection));
            },
            Qt::SingleShotConnection);
    }

    static bool ready(const std::shared_future<void>& future)
    {
        return future.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    }

    struct Seen {
        int frames;  // 1 when the handler ran with the first frame
        bool ready;
    };
    std::atomic<int> frames = 0;
    std::promise<Seen> after_first_swap;
};

// The jobs may start as soon as the first frame is on screen, and not before:
// ready in the same emission of frameSwapped that brings the first frame, and
// never ahead of a frame, but for the fallback a second after run began, which
// a loaded machine may reach before its first frame.
TEST(QtToolkit, FirstFrameShownIsReadyWithTheFirstFrameAndNeverBeforeIt)
{
    testing::ToolkitWindow made;
    const auto failure = made.make();
    ASSERT_FALSE(failure) << *failure;
    FrameWatch watch(made.quick, made.toolkit.first_frame_shown());
    std::future<FrameWatch::Seen> first_swap = watch.after_first_swap.get_future();
    bool frame_before_ready = false;
    const auto run = made.run_until_shown([&] {
        frame_before_ready = watch.frames > 0;
        first_swap.wait_for(std::chrono::seconds(30));
    });
    EXPECT_TRUE(run.ran);

    ASSERT_TRUE(run.ready_after.has_value()) << "never ready";
    // Precise timers do not fire early; coarse ones up to 5 %.
    EXPECT_TRUE(frame_before_ready || *run.ready_after >= std::chrono::milliseconds(950))
        << "ready " << std::chrono::duration_cast<std::chrono::milliseconds>(*run.ready_after).count()
        << " ms after run began, before any frame";
    ASSERT_EQ(first_swap.wait_for(std::chrono::seconds(0)), std::future_status::ready) << "no frame drawn";
    const FrameWatch::Seen seen = first_swap.get();
    EXPECT_EQ(seen.frames, 1);
    EXPECT_TRUE(seen.ready) << "not ready when the first frame was swapped";
}

}  // namespace
}  // namespace kestrove

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QWindow>
#include <QtQml/qqmlextensionplugin.h>
#include <chrono>
#include <future>
#include <thread>

#include "qt_toolkit.h"
#include "window/ui_loop.h"
#include "window_bridge.h"

Q_IMPORT_QML_PLUGIN(Kestrove_UiPlugin)

namespace kestrove {
namespace {

QQuickWindow* launcher_window()
{
    for (QWindow* window : QGuiApplication::topLevelWindows())
        if (auto* quick = qobject_cast<QQuickWindow*>(window)) return quick;
    return nullptr;
}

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

}  // namespace
}  // namespace kestrove

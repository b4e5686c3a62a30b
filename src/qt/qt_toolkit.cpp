#include "qt_toolkit.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QIcon>
#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QStringList>
#include <QTimer>
#include <QtGui/private/qwindow_p.h>
#include <algorithm>
#include <cstdio>
#include <qpa/qplatformwindow.h>

#include "accessible_items.h"
#include "lost_window_system.h"
#include "pictures.h"
#include "platform/process_end.h"
#include "scene_start.h"
#include "window/ui_loop.h"
#include "window_bridge.h"

namespace kestrove {
namespace {

// Qt ends the process with its own status when no windowing back end can be
// set up, and with exit(1) or abort() when the X server goes away; the
// launcher reports either as its own failure instead.
QtMessageHandler previous_handler = nullptr;

void message_handler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (reports_lost_window_system(message)) end_on_lost_window_system(message.toLocal8Bit().toStdString());
    if (type == QtFatalMsg && setting_up_window_system())
        platform::end_process(1, "Error: " + message.toLocal8Bit().toStdString() + "\n");
    if (previous_handler) {
        previous_handler(type, context, message);
        return;
    }
    std::fprintf(stderr, "%s\n", qFormatLogMessage(type, context, message).toLocal8Bit().constData());
}

QGuiApplication& application()
{
    if (auto* existing = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return *existing;
    static int argc = 1;
    static char name[] = "kestrove-launcher";
    static char* argv[] = {name, nullptr};
    previous_handler = qInstallMessageHandler(message_handler);
    begin_window_system_set_up();
    // Never destroyed: detached workers may still post while the process ends.
    auto* app = new QGuiApplication(argc, argv);
    finish_window_system_set_up(*app);
    app->setApplicationName("Kestrove Launcher");
    return *app;
}

class QtEventLoop final : public EventLoopProxy {
public:
    void post(std::function<void()> task) override
    {
        if (auto* app = QCoreApplication::instance())
            QMetaObject::invokeMethod(app, std::move(task), Qt::QueuedConnection);
    }
    void quit() override { QCoreApplication::quit(); }
};

// The native window and its QML scene; owned by MainWindow.
class QtSurface final : public WindowSurface {
public:
    explicit QtSurface(MainWindow& window) : bridge(window) {}

    double scale_factor() const override { return quick_window ? quick_window->devicePixelRatio() : 1.0; }

    // In the window system's own pixels, as its platform window keeps them:
    // QWindow's position is logical, and at a fractional scale a whole
    // logical pixel is 1.25 or 1.5 of them, so a move of one pixel would be
    // rounded away or doubled. Before the platform window exists there is
    // only the logical position.
    WindowPosition position() const override
    {
        if (!quick_window) return {};
        if (const QPlatformWindow* native = quick_window->handle()) {
            const QPoint at = native->geometry().topLeft();
            return {at.x(), at.y()};
        }
        const double scale = scale_factor();
        return {qRound(quick_window->x() * scale), qRound(quick_window->y() * scale)};
    }

    void set_position(WindowPosition position) override
    {
        if (!quick_window) return;
        if (QPlatformWindow* native = quick_window->handle()) {
            // What QWindow::setPosition does once it has turned the point into
            // native pixels; without it the platform keeps placing the window
            // itself and changes only its size.
            QWindowPrivate::get(quick_window)->positionAutomatic = false;
            native->setGeometry(QRect(QPoint(position.x, position.y), native->geometry().size()));
            return;
        }
        const double scale = scale_factor();
        quick_window->setPosition(qRound(position.x / scale), qRound(position.y / scale));
    }

    void minimize() override
    {
        if (quick_window) quick_window->showMinimized();
    }

    WindowBridge bridge;
    std::unique_ptr<SceneStart> scene;  // its engine is destroyed before the bridge it shows
    QPointer<QQuickWindow> quick_window;
};

QString join_warnings(const QList<QQmlError>& warnings)
{
    QStringList lines;
    for (const QQmlError& warning : warnings) lines << warning.toString();
    return lines.join("; ");
}

}  // namespace

std::expected<std::shared_ptr<MainWindow>, std::string> QtToolkit::create_window(const FirstState& first_state)
{
    // The window icon is decoded first among the small pictures.
    std::vector<PictureAhead> ahead = main_window_pictures();
    ahead.insert(ahead.begin() + std::min<std::ptrdiff_t>(1, std::ssize(ahead)), window_icon_picture());
    application();  // the window system first: one that cannot be set up ends the start here
    const QUrl main_qml(QStringLiteral("qrc:/qt/qml/Kestrove/Ui/main_window/MainWindow.qml"));
    auto scene = std::make_unique<SceneStart>(main_qml, std::move(ahead), register_fonts_);
    install_event_loop(std::make_shared<QtEventLoop>());
    if (auto registered = scene->fonts_registered(); !registered) return std::unexpected(registered.error());

    install_accessible_items();
    auto window = std::make_shared<MainWindow>();
    auto surface = std::make_unique<QtSurface>(*window);
    surface->scene = std::move(scene);
    QQmlApplicationEngine& engine = surface->scene->engine();
    QList<QQmlError> warnings;
    QObject::connect(&engine, &QQmlEngine::warnings, [&warnings](const QList<QQmlError>& more) { warnings += more; });
    engine.setInitialProperties({{"launcher", QVariant::fromValue<QObject*>(&surface->bridge)}});
    // Given while the scene's types load, so the scene is made from it once
    // instead of made and then changed.
    surface->quick_window = surface->scene->load([&] {
        if (first_state) first_state(*window);
    });
    if (!surface->quick_window)
        return std::unexpected("a janela não pôde ser criada: " + join_warnings(warnings).toStdString());
    // Before the window first shows, which hands the icon to the window system.
    QGuiApplication::setWindowIcon(window_icon(surface->scene->take_picture("window_icon")));
    QObject::disconnect(&engine, &QQmlEngine::warnings, nullptr, nullptr);
    window->set_surface(std::move(surface));
    return window;
}

std::expected<void, std::string> QtToolkit::run(MainWindow& window)
{
    auto& surface = dynamic_cast<QtSurface&>(window.surface());
    if (!surface.quick_window) return std::unexpected<std::string>("a janela não existe mais");
    // From the render thread, where there is one.
    const auto happened = [first_frame = first_frame_] { first_frame->happened(); };
    QObject::connect(surface.quick_window, &QQuickWindow::frameSwapped, surface.quick_window, happened,
                     static_cast<Qt::ConnectionType>(Qt::DirectConnection | Qt::SingleShotConnection));
    QTimer::singleShot(1000, surface.quick_window, happened);
    surface.quick_window->show();
    const int status = QCoreApplication::exec();
    if (surface.quick_window) surface.quick_window->hide();
    if (status != 0) return std::unexpected("o laço de eventos terminou com o código " + std::to_string(status));
    return {};
}

}  // namespace kestrove

/*
 * Offscreen test harnesses for the launcher's Qt Quick UI: one QGuiApplication per process, whose
 * message handler turns QML warnings into test failures, plus item lookup by objectName, geometry
 * and colour reads, pointer input, and a settle loop that drains posted events and polish.
 * LiveWindow builds the real window through QtToolkit, then finds its QQuickWindow by title among
 * the top-level windows. Scene compiles a given QML document with an engine of its own into a
 * fresh QQuickWindow. Both call ensure_ui_application first and show and settle the window before
 * returning, so a test starts from a laid-out frame.
 */
#include "window_probe.h"

#include <QCoreApplication>
#include <cstdio>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>
#include <QtQuickTest/quicktest.h>
#include <gtest/gtest.h>

#include "fonts.h"
#include "qt_toolkit.h"

// Registers the statically linked Kestrove_UiPlugin so QML documents in this process can import
// its module.
Q_IMPORT_QML_PLUGIN(Kestrove_UiPlugin)

namespace kestrove::testing {
namespace {

// Picks the first top-level Quick window titled "Kestrove Launcher"; null when there is none,
// which LiveWindow turns into an exception.
QQuickWindow* the_launcher_window()
{
    for (QWindow* window : QGuiApplication::topLevelWindows())
        if (auto* quick = qobject_cast<QQuickWindow*>(window); quick && quick->title() == "Kestrove Launcher")
            return quick;
    return nullptr;
}

// A QML warning (a failed binding, a wrong type, a polish loop) is a fault
// of the window, whichever test meets it.
void fail_on_qml_warnings(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    // A message counts as QML's when it names a qrc:/ source, comes from a qt.qml category (a null
    // category reads as empty), or mentions polish.
    const bool from_qml = message.contains("qrc:/") || QByteArray(context.category ? context.category : "").startsWith("qt.qml") ||
                          message.contains("polish");
    // Debug and info messages never fail a test; warnings, criticals and fatals from QML do.
    if (type != QtDebugMsg && type != QtInfoMsg && from_qml) ADD_FAILURE() << message.toStdString();
    // Every message is still printed in Qt's format, because an installed handler replaces the
    // default output.
    std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
}

void show_and_settle(QQuickWindow* window)
{
    window->show();
    // A window that is never exposed fails the test but is still settled, so later checks report
    // their own faults too.
    if (!QTest::qWaitForWindowExposed(window)) ADD_FAILURE() << "the window was never exposed";
    settle(window);
}

}  // namespace

void ensure_ui_application()
{
    // Only the first call creates the application; Qt reads settings such as QT_SCALE_FACTOR at
    // that moment, so later calls cannot change them.
    if (QCoreApplication::instance()) return;
    // Static because QGuiApplication keeps references to argc and argv for as long as it lives.
    static int argc = 1;
    static char name[] = "ui-tests";
    static char* argv[] = {name, nullptr};
    // Installed before the application exists so warnings raised while it is constructed are
    // caught too.
    qInstallMessageHandler(fail_on_qml_warnings);
    new QGuiApplication(argc, argv);  // lives until the process ends
    if (auto fonts = register_embedded_fonts(); !fonts) ADD_FAILURE() << fonts.error();
}

// Depth-first, parent before children, so the shallowest match on the first branch wins; a null
// root yields null.
QQuickItem* find_item(QQuickItem* root, const QString& name)
{
    if (!root) return nullptr;
    if (root->objectName() == name) return root;
    for (QQuickItem* child : root->childItems())
        if (QQuickItem* found = find_item(child, name)) return found;
    return nullptr;
}

QQuickItem* item_named(QQuickItem* root, const QString& name)
{
    QQuickItem* found = find_item(root, name);
    if (!found) ADD_FAILURE() << "no item named " << name.toStdString();
    return found;
}

QRectF place_of(const QQuickItem* item, const QQuickItem* ancestor)
{
    if (!item) return {};
    const QRectF local(0, 0, item->width(), item->height());
    // With no ancestor the rectangle is in the parent's coordinates, taken straight from the
    // item's position.
    if (!ancestor) return {item->position(), local.size()};
    return item->mapRectToItem(ancestor, local);
}

void settle(QQuickWindow* window)
{
    // Two quiet rounds in a row: nothing posted changed a slot or a layout.
    int quiet = 0;
    // Ends after two rounds in a row without a scheduled polish, or after 50 rounds: a polish in
    // rounds 1 and 2 followed by quiet rounds 3 and 4 stops after round 4.
    for (int round = 0; round < 50 && quiet < 2; ++round) {
        QCoreApplication::sendPostedEvents();
        // Deletions queued with deleteLater run only when that event type is asked for by name.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        if (QQuickTest::qIsPolishScheduled(window)) {
            quiet = 0;
            // A scheduled polish resets the count and is waited for, up to 2 s, before the next
            // round.
            QQuickTest::qWaitForPolish(window, 2000);
        } else {
            ++quiet;
        }
    }
}

bool settle_until(QQuickWindow* window, const std::function<bool()>& done)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < 10000) {
        settle(window);
        // Sleeps 5 ms between rounds so timers and the server side can make progress.
        if (!done()) QTest::qWait(5);
    }
    // Checks once more, so the result reflects the state when the 10 s ran out.
    return done();
}

void hover(QQuickWindow* window, QPointF at) { QTest::mouseMove(window, at.toPoint()); }

void click(QQuickWindow* window, QPointF at) { QTest::mouseClick(window, Qt::LeftButton, {}, at.toPoint()); }

QPointF centre_of(const QQuickItem* item) { return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)); }

QColor colour_of(const QQuickItem* item, const char* property)
{
    if (!item) return {};
    // A dotted name reads one grouped property: "border.color" takes the item's border object,
    // then its color; segments after the second are ignored.
    if (QByteArray(property).contains('.')) {
        const QList<QByteArray> path = QByteArray(property).split('.');
        const QObject* group = item->property(path[0]).value<QObject*>();
        return group ? group->property(path[1]).value<QColor>() : QColor();
    }
    return item->property(property).value<QColor>();
}

LiveWindow::LiveWindow()
{
    ensure_ui_application();
    QtToolkit toolkit;
    auto created = toolkit.create_window();
    if (!created) throw std::runtime_error(created.error());
    window_ = std::move(*created);
    quick_ = the_launcher_window();
    if (!quick_) throw std::runtime_error("the launcher's window is not there");
    show_and_settle(quick_);
}

LiveWindow::~LiveWindow() = default;

QRectF LiveWindow::place(const QString& name, const QString& ancestor) const
{
    return place_of(item(name), ancestor.isEmpty() ? nullptr : item(ancestor));
}

struct Scene::Parts {
    QQmlEngine engine;
};

Scene::Scene(const QByteArray& qml, QSize size)
{
    ensure_ui_application();
    parts_ = std::make_unique<Parts>();
    parts_->engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&parts_->engine);
    component.setData(qml, QUrl(QStringLiteral("qrc:/ui-tests/scene.qml")));
    window_ = std::make_unique<QQuickWindow>();
    window_->resize(size);
    // A root that is not an Item casts to null and is reported with the component's errors.
    root_ = qobject_cast<QQuickItem*>(component.create());
    if (!root_) throw std::runtime_error(component.errorString().toStdString());
    root_->setParentItem(window_->contentItem());
    show_and_settle(window_.get());
}

// The root goes before its window; parts_, declared first, is destroyed last, so the engine
// outlives both.
Scene::~Scene()
{
    delete root_;
    window_.reset();
}

}  // namespace kestrove::testing

// Draws the contact sheet of the embedded fonts and pictures in a real window
// and saves a screenshot of it: contact_sheet OUTPUT.png
#include <QGuiApplication>
#include <QImage>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>
#include <cstdio>

#include "fonts.h"

Q_IMPORT_QML_PLUGIN(Kestrove_UiPlugin)

namespace {

// Every picture on the sheet: the fifteen, the icon twice and the teamspeak
// picture twice.
constexpr int pictures_on_sheet = 17;

int fail(const QString& message)
{
    std::fprintf(stderr, "contact sheet: %s\n", qPrintable(message));
    return 1;
}

}  // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    if (argc != 2) return fail("usage: contact_sheet OUTPUT.png");
    if (auto fonts = kestrove::register_embedded_fonts(); !fonts) return fail(QString::fromStdString(fonts.error()));

    QQmlApplicationEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    engine.load(QUrl(QStringLiteral("qrc:/contact-sheet/ContactSheet.qml")));
    if (engine.rootObjects().isEmpty()) return fail("the sheet did not load");
    auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().first());
    if (!window) return fail("the sheet is not a window");

    const QStringList missing = window->property("missing_families").toStringList();
    if (!missing.isEmpty()) return fail("families not found: " + missing.join(", "));
    const QVariantList broken = window->property("broken_pictures").toList();
    if (!broken.isEmpty()) return fail(QString("%1 pictures failed to load").arg(broken.size()));
    if (const int shown = window->property("pictures_shown").toInt(); shown != pictures_on_sheet)
        return fail(QString("%1 of %2 pictures shown").arg(shown).arg(pictures_on_sheet));

    int status = 1;
    QObject::connect(window, &QQuickWindow::frameSwapped, &app, [&] {
        // The second frame: the first may be drawn before the window is exposed.
        static int frames = 0;
        if (++frames < 2) {
            window->update();
            return;
        }
        const QImage shot = window->grabWindow();
        status = shot.save(QString::fromLocal8Bit(argv[1]), "png") ? 0 : fail("cannot save the screenshot");
        app.quit();
    }, Qt::QueuedConnection);
    QTimer::singleShot(30000, &app, [&] {
        fail("no frame within 30 s");
        app.exit(1);
    });
    window->show();
    app.exec();
    return status;
}

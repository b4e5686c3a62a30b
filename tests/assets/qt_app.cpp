/*
 * Sets up the one QGuiApplication the asset tests share and a QML engine that loads the statically
 * linked Kestrove.Ui module. It reaches the module's Theme singleton through a small holder
 * object, and every QML snippet is built through create.
 */
#include "qt_app.h"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QtQml/qqmlextensionplugin.h>
#include <gtest/gtest.h>

Q_IMPORT_QML_PLUGIN(Kestrove_UiPlugin)

namespace kestrove::testing {

void ensure_application()
{
    if (QCoreApplication::instance()) return;
    // argc and argv are static because QGuiApplication keeps references to them for as long as it
    // lives.
    static int argc = 1;
    static char name[] = "asset-tests";
    static char* argv[] = {name, nullptr};
    new QGuiApplication(argc, argv);  // lives until the process ends
}

ThemeEngine::ThemeEngine()
{
    engine_.addImportPath(QStringLiteral("qrc:/qt/qml"));
    holder_ = create("import QtQml\nimport Kestrove.Ui\nQtObject { property QtObject theme: Theme }");
    if (holder_) theme_ = holder_->property("theme").value<QObject*>();
    if (!theme_) throw std::runtime_error("Theme singleton not reachable");
}

std::unique_ptr<QObject> ThemeEngine::create(const QByteArray& qml)
{
    QQmlComponent component(&engine_);
    component.setData(qml, QUrl(QStringLiteral("qrc:/asset-tests/inline.qml")));
    std::unique_ptr<QObject> object(component.create());
    // On failure the component's errors are reported as a test failure and a null pointer is
    // returned, so callers assert before use.
    if (!object) ADD_FAILURE() << component.errorString().toStdString();
    return object;
}

}  // namespace kestrove::testing

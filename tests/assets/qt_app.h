// The Qt application and the Theme singleton for the asset tests.
#pragma once

#include <QColor>
#include <QObject>
#include <QQmlEngine>
#include <memory>

namespace kestrove::testing {

// The process's QGuiApplication, made on first use (offscreen in tests).
void ensure_application();

// An engine that finds the launcher's QML module, and the Theme it serves.
class ThemeEngine {
public:
    ThemeEngine();
    QObject& theme() const { return *theme_; }
    QQmlEngine& engine() { return engine_; }
    // A new object from QML source text, owned by the caller.
    std::unique_ptr<QObject> create(const QByteArray& qml);

private:
    bool application_ = (ensure_application(), true);  // before the engine
    QQmlEngine engine_;
    std::unique_ptr<QObject> holder_;
    QObject* theme_ = nullptr;
};

}  // namespace kestrove::testing

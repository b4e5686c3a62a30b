// The launcher's window as a player's pointer and eyes meet it, offscreen:
// items found by objectName in the live item tree, their places in any
// ancestor's coordinates, and a settle step that runs what the window does
// before its next frame (slot changes, layouts).
#pragma once

#include <QByteArray>
#include <QColor>
#include <QPointF>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRectF>
#include <QString>
#include <functional>
#include <memory>

#include "window/main_window.h"

namespace kestrove::testing {

// The process's QGuiApplication with the embedded fonts registered, made on first use.
void ensure_ui_application();

// The first item of that objectName under `root` (itself included), in tree order.
QQuickItem* find_item(QQuickItem* root, const QString& name);
// Like find_item, failing the test when there is none.
QQuickItem* item_named(QQuickItem* root, const QString& name);
// `item`'s rectangle in `ancestor`'s coordinates (its parent's when null).
QRectF place_of(const QQuickItem* item, const QQuickItem* ancestor = nullptr);

// Runs deferred slot changes, deletions and layouts until the window is
// quiet, as it is when a frame is drawn.
void settle(QQuickWindow* window);
// Processes events until `done` holds (bounded by 10 s).
bool settle_until(QQuickWindow* window, const std::function<bool()>& done);

// Pointer input at a point of the window's content.
void hover(QQuickWindow* window, QPointF at);
void click(QQuickWindow* window, QPointF at);
// The centre of an item in window coordinates.
QPointF centre_of(const QQuickItem* item);

QColor colour_of(const QQuickItem* item, const char* property = "color");

// The real window of the launcher, made by QtToolkit with its bridge and
// shown offscreen. Set properties and install handlers through `model()`.
class LiveWindow {
public:
    LiveWindow();
    ~LiveWindow();
    LiveWindow(const LiveWindow&) = delete;
    LiveWindow& operator=(const LiveWindow&) = delete;

    MainWindow& model() { return *window_; }
    // For the launcher's own handlers, bound by a test.
    WeakWindow weak() const { return WeakWindow(window_); }
    QQuickWindow* quick() const { return quick_; }
    QQuickItem* root() const { return quick_->contentItem(); }
    QQuickItem* item(const QString& name) const { return item_named(root(), name); }
    QRectF place(const QString& name, const QString& ancestor = {}) const;
    void settle() const { testing::settle(quick_); }

private:
    std::shared_ptr<MainWindow> window_;
    QQuickWindow* quick_ = nullptr;
};

// One QML scene of its own, offscreen: `qml` is a whole document whose root
// is an Item; it may import QtQuick and Kestrove.Ui.
class Scene {
public:
    explicit Scene(const QByteArray& qml, QSize size = {980, 760});
    ~Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    QQuickWindow* window() const { return window_.get(); }
    QQuickItem* root() const { return root_; }
    QQuickItem* item(const QString& name) const { return item_named(root_, name); }
    void settle() const { testing::settle(window_.get()); }

private:
    struct Parts;
    std::unique_ptr<Parts> parts_;
    std::unique_ptr<QQuickWindow> window_;
    QQuickItem* root_ = nullptr;
};

}  // namespace kestrove::testing

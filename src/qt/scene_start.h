// The start of a scene in the launcher's look, arranged so that its first
// frame comes as soon as Qt allows: the pictures decode on threads of their
// own from the start, the fonts are registered on another while the QML
// engine is made, and the UI thread makes the first frame's text engines
// while the engine's own thread loads the scene's types. Whatever the first
// frame did not take of the pictures and the text engines is let go after it.
#pragma once

#include <QImage>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickWindow>
#include <QUrl>
#include <expected>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pictures.h"

namespace kestrove {

using FontRegistration = std::function<std::expected<void, std::string>()>;

class SceneStart {
public:
    // Starts decoding `pictures` and registering the fonts, makes the engine
    // meanwhile and has its own thread load the types of the scene at `qml`
    // (the launcher's module among them) from then on. Needs the
    // QGuiApplication.
    SceneStart(const QUrl& qml, std::vector<PictureAhead> pictures, const FontRegistration& register_fonts);
    SceneStart(const SceneStart&) = delete;
    SceneStart& operator=(const SceneStart&) = delete;

    // Waits for the fonts' registration and makes "Alegreya Sans" the
    // default family; its failure ends the start.
    std::expected<void, std::string> fonts_registered();

    // Where the scene looks for its modules, its initial properties, its
    // warnings: the engine before `load`.
    QQmlApplicationEngine& engine() { return *engine_; }

    // Makes the scene, whose root is a Window; null when it has none. While
    // the engine's thread still loads its types, this one runs `meanwhile`
    // and makes the first frame's text engines.
    QQuickWindow* load(const std::function<void()>& meanwhile = {});

    // A picture decoded ahead, for what reaches it outside the scene.
    std::optional<QImage> take_picture(std::string_view name) { return pictures_->take(name); }

private:
    QUrl qml_;
    std::shared_ptr<PicturesAhead> pictures_;
    std::future<std::expected<void, std::string>> fonts_;
    PictureUrls picture_urls_;  // outlives the engine, which asks it
    std::unique_ptr<QQmlApplicationEngine> engine_;
    std::unique_ptr<QQmlComponent> types_;  // loading, until the scene is made
};

}  // namespace kestrove

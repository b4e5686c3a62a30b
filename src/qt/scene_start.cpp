#include "scene_start.h"

#include <QGuiApplication>
#include <QQmlComponent>

#include "ahead.h"
#include "fonts.h"

namespace kestrove {

SceneStart::SceneStart(std::vector<PictureAhead> pictures, const FontRegistration& register_fonts)
    : pictures_(std::make_shared<PicturesAhead>(std::move(pictures), qGuiApp->devicePixelRatio())),
      // Some 10 million instructions a font; nothing lays out text before
      // they are done.
      fonts_(run_ahead(register_fonts)),
      engine_(std::make_unique<QQmlApplicationEngine>())
{
    engine_->addImageProvider(QStringLiteral("kestrove"), new PictureProvider(pictures_));
    engine_->addUrlInterceptor(&picture_urls_);
}

std::expected<void, std::string> SceneStart::fonts_registered()
{
    if (auto registered = fonts_.get(); !registered) return registered;
    use_default_family();
    return {};
}

QQuickWindow* SceneStart::load(const QUrl& qml, const std::function<void()>& meanwhile)
{
    auto fonts_ahead = std::make_shared<std::vector<QFont>>();
    {
        // `load` would wait for the engine's thread to load the scene's types.
        const QQmlComponent types_ahead(engine_.get(), qml, QQmlComponent::Asynchronous);
        if (meanwhile) meanwhile();
        *fonts_ahead = make_font_engines(first_frame_faces());
        engine_->load(qml);
    }
    const auto roots = engine_->rootObjects();
    auto* window = roots.isEmpty() ? nullptr : qobject_cast<QQuickWindow*>(roots.first());
    if (!window) return nullptr;
    // The news strip asks for its picture once the first layout gave it its
    // size, so what nobody took waits for the first frame.
    QObject::connect(
        window, &QQuickWindow::frameSwapped, window,
        [pictures = pictures_, fonts_ahead] {
            pictures->drop_rest();
            fonts_ahead->clear();
        },
        static_cast<Qt::ConnectionType>(Qt::QueuedConnection | Qt::SingleShotConnection));
    return window;
}

}  // namespace kestrove

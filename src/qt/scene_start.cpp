#include "scene_start.h"

#include <QGuiApplication>
#include <QQmlComponent>

#include "ahead.h"
#include "fonts.h"

namespace kestrove {

SceneStart::SceneStart(const QUrl& qml, std::vector<PictureAhead> pictures, const FontRegistration& register_fonts)
    : qml_(qml),
      pictures_(std::make_shared<PicturesAhead>(std::move(pictures), qGuiApp->devicePixelRatio())),
      // Some 8 million instructions for the ten fonts; nothing lays out text
      // before they are done.
      fonts_(run_ahead(register_fonts)),
      engine_(std::make_unique<QQmlApplicationEngine>())
{
    engine_->addImportPath(QStringLiteral("qrc:/qt/qml"));
    engine_->addImageProvider(QStringLiteral("kestrove"), new PictureProvider(pictures_));
    engine_->addUrlInterceptor(&picture_urls_);
    // Making the scene waits for its types (QtQuick's and the launcher's
    // module, some 38 million instructions); they load while the fonts and
    // the first state are seen to here.
    types_ = std::make_unique<QQmlComponent>(engine_.get(), qml_, QQmlComponent::Asynchronous);
}

std::expected<void, std::string> SceneStart::fonts_registered()
{
    if (auto registered = fonts_.get(); !registered) return registered;
    use_default_family();
    return {};
}

QQuickWindow* SceneStart::load(const std::function<void()>& meanwhile)
{
    if (meanwhile) meanwhile();
    auto fonts_ahead = std::make_shared<std::vector<QFont>>(make_font_engines(first_frame_faces()));
    engine_->load(qml_);
    types_.reset();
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

// The embedded pictures as the window's Images receive them.
//
// Decoding the pictures is the longest single piece of work while the window
// is built (the background, even as the build stores it at its shown size,
// some 140 million instructions), so the main window's pictures are decoded
// on two threads of their own from the moment the window is created, while
// the fonts, the QML scene and the first state are prepared on the UI thread.
// An Image asking for one of them gets it as soon as it is ready. The
// pictures of the dialogs are decoded when their sub-trees ask for them, as
// Qt itself would.
#pragma once

#include <QIcon>
#include <QImage>
#include <QQmlAbstractUrlInterceptor>
#include <QQuickImageProvider>
#include <QSize>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

#include "embedded_assets.h"

namespace kestrove {

// Qt's image reader over the picture's embedded bytes in its own format.
QImage decode_picture(const assets::Picture& picture);

// The picture in one zstd frame of `size` bytes, unpacked only as fast as
// the reader of `format` takes it (how rcc-compressed pictures are read);
// the compressed pages read leave the resident memory. A damaged or cut
// frame gives a null image.
QImage read_zstd_picture(const uchar* compressed, std::size_t size, const QByteArray& format);

// The size at which an Image with this sourceSize (in device pixels; a zero
// side keeps the proportions, two sides fit the picture inside) shows a
// picture of `natural` size, never larger than the picture itself.
QSize requested_picture_size(QSize natural, QSize requested);

// The news strip as the news panel shows it along its bottom edge, where the
// panel's outline rounds the corners: cropped to cover `size` as its Image's
// PreserveAspectCrop does (centred), and transparent outside the panel's
// inner outline (1 px in from the left, right and bottom edges, corner
// radius 5, both times `pixel_ratio`). So it keeps to the rounded corners in
// every renderer without a masked layer, which needs shaders and an offscreen
// pass.
QImage news_strip_as_shown(const QImage& picture, QSize size, qreal pixel_ratio);

// A picture to decode ahead, and the sourceSize its Image asks for (none:
// its own size).
struct PictureAhead {
    const assets::Picture* picture;
    QSize source_size;
};

// The pictures of the main window's first frame, the slowest first; the
// sizes are the sourceSizes of MainWindow.qml, HeaderBar.qml and NewsPanel.qml.
// They include the cache button's and the statistics panel's, which a
// returning player's first frame shows.
std::vector<PictureAhead> main_window_pictures();

// The window icon, decoded ahead with the small pictures: reading the .ico
// through QIcon on the UI thread costs some 2 million instructions (the
// image plugins looked up and loaded, the PNG inside inflated).
PictureAhead window_icon_picture();

// The icon of every window: the picture decoded ahead when there is one,
// else the .ico file read as QIcon reads it.
QIcon window_icon(std::optional<QImage> decoded);

// The pictures decoded ahead, each handed out once.
class PicturesAhead {
public:
    // Starts one thread for the first picture and one for all the others, in
    // order, each decoded at its size for this device pixel ratio.
    PicturesAhead(std::vector<PictureAhead> pictures, qreal pixel_ratio);
    PicturesAhead(const PicturesAhead&) = delete;
    PicturesAhead& operator=(const PicturesAhead&) = delete;

    // The picture once it is decoded; nothing when it was not decoded ahead
    // or was handed out already.
    std::optional<QImage> take(std::string_view name);
    // Waits for the threads and lets go of what nobody took.
    void drop_rest();
    qreal pixel_ratio() const { return pixel_ratio_; }

private:
    const qreal pixel_ratio_;
    std::mutex mutex_;
    std::map<std::string_view, std::shared_future<QImage>> pending_;
    std::vector<std::future<void>> threads_;
};

// "image://kestrove/<file name>": an embedded picture, taken from the
// pictures decoded ahead when it is among them and has the size asked for.
class PictureProvider final : public QQuickImageProvider {
public:
    explicit PictureProvider(std::shared_ptr<PicturesAhead> ahead);
    QImage requestImage(const QString& id, QSize* size, const QSize& requested_size) override;

private:
    std::shared_ptr<PicturesAhead> ahead_;
};

// Sends the engine's requests for the pictures decoded ahead
// (qrc:/assets/pictures/...) to the provider, so the QML keeps naming its
// pictures by their resources.
class PictureUrls final : public QQmlAbstractUrlInterceptor {
public:
    QUrl intercept(const QUrl& url, DataType type) override;
};

}  // namespace kestrove

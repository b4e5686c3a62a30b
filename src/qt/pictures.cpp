#include "pictures.h"

#include <QFile>
#include <QImageReader>
#include <QString>
#include <system_error>

namespace kestrove {
namespace {

QString qs(std::string_view text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

const QString picture_folder = QStringLiteral("/assets/pictures/");

const assets::Picture* picture_named(std::string_view name)
{
    for (const assets::Picture& picture : assets::pictures)
        if (picture.name == name) return &picture;
    return nullptr;
}

const assets::Picture* picture_in_file(const QString& file)
{
    for (const assets::Picture& picture : assets::pictures)
        if (qs(picture.resource) == ':' + picture_folder + file) return &picture;
    return nullptr;
}

QSize natural_size(const assets::Picture& picture) { return {picture.width, picture.height}; }

// The picture decoded and brought to the size its Image shows it at.
QImage picture_at(const assets::Picture& picture, QSize size)
{
    QImage image = decode_picture(picture);
    if (image.isNull() || image.size() == size) return image;
    return image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

}  // namespace

QImage decode_picture(const assets::Picture& picture)
{
    QFile file(qs(picture.resource));
    if (!file.open(QIODevice::ReadOnly)) return {};
    QImageReader reader(&file, picture.format == "jpg" ? QByteArray("jpeg") : QByteArray(picture.format.data()));
    return reader.read();
}

QSize requested_picture_size(QSize natural, QSize requested)
{
    if (natural.isEmpty() || (requested.width() <= 0 && requested.height() <= 0)) return natural;
    QSize size;
    if (requested.width() <= 0)
        size = QSize(qRound(double(natural.width()) * requested.height() / natural.height()), requested.height());
    else if (requested.height() <= 0)
        size = QSize(requested.width(), qRound(double(natural.height()) * requested.width() / natural.width()));
    else
        size = natural.scaled(requested, Qt::KeepAspectRatio);
    if (size.isEmpty() || size.width() >= natural.width() || size.height() >= natural.height()) return natural;
    return size;
}

std::vector<PictureAhead> main_window_pictures()
{
    // The background covers the window's 760 rows; the logo fills its 30 x 30.
    const std::pair<std::string_view, QSize> shown[] = {
        {"background", {0, 760}}, {"logo", {30, 30}},    {"play_horse", {}}, {"voice_row", {}}, {"news_strip", {}},
        {"voice_button", {}},     {"teamspeak", {}},     {"dashboard", {}},  {"site", {}},
    };
    std::vector<PictureAhead> pictures;
    for (const auto& [name, size] : shown)
        if (const assets::Picture* picture = picture_named(name)) pictures.push_back({picture, size});
    return pictures;
}

PicturesAhead::PicturesAhead(std::vector<PictureAhead> pictures, qreal pixel_ratio)
{
    std::vector<std::vector<PictureAhead>> groups;
    if (!pictures.empty()) groups.push_back({pictures.front()});
    if (pictures.size() > 1) groups.emplace_back(pictures.begin() + 1, pictures.end());
    for (std::vector<PictureAhead>& group : groups) {
        auto promises = std::make_shared<std::vector<std::promise<QImage>>>(group.size());
        std::vector<std::pair<const assets::Picture*, QSize>> work;
        for (std::size_t i = 0; i < group.size(); ++i) {
            const assets::Picture& picture = *group[i].picture;
            pending_[picture.name] = (*promises)[i].get_future().share();
            work.emplace_back(&picture, requested_picture_size(natural_size(picture), group[i].source_size * pixel_ratio));
        }
        try {
            threads_.push_back(std::async(std::launch::async, [work, promises] {
                for (std::size_t i = 0; i < work.size(); ++i)
                    (*promises)[i].set_value(picture_at(*work[i].first, work[i].second));
            }));
        } catch (const std::system_error&) {
            // No thread: these pictures are decoded when they are asked for.
            for (const PictureAhead& ahead : group) pending_.erase(ahead.picture->name);
        }
    }
}

std::optional<QImage> PicturesAhead::take(std::string_view name)
{
    std::shared_future<QImage> picture;
    {
        std::lock_guard lock(mutex_);
        const auto found = pending_.find(name);
        if (found == pending_.end()) return std::nullopt;
        picture = std::move(found->second);
        pending_.erase(found);
    }
    return picture.get();
}

void PicturesAhead::drop_rest()
{
    threads_.clear();
    std::lock_guard lock(mutex_);
    pending_.clear();
}

PictureProvider::PictureProvider(std::shared_ptr<PicturesAhead> ahead)
    : QQuickImageProvider(QQuickImageProvider::Image), ahead_(std::move(ahead))
{
}

QImage PictureProvider::requestImage(const QString& id, QSize* size, const QSize& requested_size)
{
    const assets::Picture* picture = picture_in_file(id);
    if (!picture) return {};
    const QSize natural = natural_size(*picture);
    const QSize wanted = requested_picture_size(natural, requested_size);
    std::optional<QImage> image = ahead_->take(picture->name);
    // Decoded for another size (a screen of another pixel ratio, a second use): anew.
    if (!image || image->size() != wanted) image = picture_at(*picture, wanted);
    if (size) *size = natural;
    return *image;
}

QUrl PictureUrls::intercept(const QUrl& url, DataType type)
{
    if (type != UrlString || url.scheme() != QLatin1String("qrc") || !url.path().startsWith(picture_folder))
        return url;
    const QString file = url.path().mid(picture_folder.size());
    const assets::Picture* picture = picture_in_file(file);
    if (!picture) return url;
    for (const PictureAhead& ahead : main_window_pictures())
        if (ahead.picture == picture) return QUrl(QStringLiteral("image://kestrove/") + file);
    return url;
}

}  // namespace kestrove

/*
 * Finds the embedded pictures by name or resource file, decodes them (a zstd-compressed resource
 * is unpacked only as its reader asks for bytes), and brings each to the size its Image shows it
 * at, or crops and rounds the news strip. PicturesAhead starts that work on threads and keeps one
 * shared future per name, which take hands out once. PictureProvider takes from it, or decodes
 * anew when the size differs. PictureUrls sends the qrc URLs of the main window's pictures to the
 * provider, so the shown pictures pass through PicturesAhead.
 */
#include "pictures.h"

#include <QFile>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QResource>
#include <QString>
#include <algorithm>
#include <system_error>
#include <zstd.h>

#include "platform/resident_pages.h"

namespace kestrove {
namespace {

// The size is passed explicitly, so the view needs no terminating NUL.
QString qs(std::string_view text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

// Used both to build a resource path (":" + folder + file) and to strip a qrc URL's path down to
// the file name.
const QString picture_folder = QStringLiteral("/assets/pictures/");

// A linear search that returns the first picture with this name, or nullptr when none has it.
const assets::Picture* picture_named(std::string_view name)
{
    for (const assets::Picture& picture : assets::pictures)
        if (picture.name == name) return &picture;
    return nullptr;
}

// Compares whole resource paths: a file "x.png" matches only a picture whose resource is
// ":/assets/pictures/x.png".
const assets::Picture* picture_in_file(const QString& file)
{
    for (const assets::Picture& picture : assets::pictures)
        if (qs(picture.resource) == ':' + picture_folder + file) return &picture;
    return nullptr;
}

QSize natural_size(const assets::Picture& picture) { return {picture.width, picture.height}; }

// A resource that rcc stored zstd-compressed, unpacked as the picture's
// reader asks for its bytes: QFile would first unpack it whole (the shown
// background: 2.9 MiB beside its 3.9 MiB of decoded pixels). The compressed
// pages already read leave the process's resident memory on the way.
class UnpackedResource final : public QIODevice {
public:
    // A null `data` gets size 0, so readData feeds zstd an empty input. The device is opened here
    // because QImageReader reads only from an open device.
    UnpackedResource(const uchar* data, std::size_t size)
        : data_(data), size_(data ? size : 0), stream_(ZSTD_createDStream())
    {
        open(QIODevice::ReadOnly);
    }
    // Releases the pages read since the last release, which is at most one `release_step` plus
    // what readData had not yet released.
    ~UnpackedResource() override
    {
        ZSTD_freeDStream(stream_);
        platform::release_resident_pages(data_ + released_, read_ - released_);
    }
    // No seeking: the zstd stream can only go forward.
    bool isSequential() const override { return true; }

protected:
    // Fills as much of `out` as it can before returning, feeding the rest of the input from
    // `read_` each turn. A null stream or an earlier failure reads as the end of the data.
    qint64 readData(char* out, qint64 most) override
    {
        if (!stream_ || failed_) return -1;
        // A negative `most` becomes 0, so the loop does not run.
        ZSTD_outBuffer output{out, std::size_t(std::max<qint64>(most, 0)), 0};
        while (output.pos < output.size && !ended_) {
            ZSTD_inBuffer input{data_ + read_, size_ - read_, 0};
            const std::size_t before = output.pos;
            const std::size_t result = ZSTD_decompressStream(stream_, &output, &input);
            read_ += input.pos;
            if (ZSTD_isError(result)) {
                failed_ = true;
                break;
            }
            // zstd returns 0 only once the frame is fully decoded and flushed.
            ended_ = result == 0;
            // A cut frame: all input taken and nothing more comes out.
            if (!ended_ && input.pos == 0 && output.pos == before) {
                failed_ = true;
                break;
            }
        }
        // Releases once a full step has been read since the last release. For example, with
        // `released_` at 1 MiB and `read_` at 2.5 MiB, it releases 1.5 MiB from 1 MiB on and sets
        // `released_` to 2 MiB.
        if (read_ - released_ >= release_step) {
            platform::release_resident_pages(data_ + released_, read_ - released_);
            released_ = read_ - read_ % release_step;
        }
        // -1 only when this call produced nothing, so the last bytes before the end or a failure
        // still reach the reader.
        if (output.pos == 0 && (failed_ || ended_)) return -1;
        return qint64(output.pos);
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    static constexpr std::size_t release_step = std::size_t{1} << 20;
    const uchar* data_;
    std::size_t size_;
    ZSTD_DStream* stream_;
    std::size_t read_ = 0;
    std::size_t released_ = 0;
    bool ended_ = false;
    bool failed_ = false;
};

// The news strip is shown as large as its Image, which asks for both sides.
bool shown_as_strip(const assets::Picture& picture, QSize requested)
{
    return picture.name == "news_strip" && requested.width() > 0 && requested.height() > 0;
}

// The size the provider hands out for a sourceSize of `requested` device pixels.
QSize shown_size(const assets::Picture& picture, QSize requested)
{
    return shown_as_strip(picture, requested) ? requested : requested_picture_size(natural_size(picture), requested);
}

// A picture's resource decoded; one that rcc compressed is unpacked as it is read.
QImage decode_resource(const QString& path, const QByteArray& format)
{
    // Only zstd resources go through UnpackedResource. Any other resource, or a path QResource
    // does not know, goes through QFile, and one that will not open gives a null image.
    if (const QResource resource(path); resource.isValid() && resource.compressionAlgorithm() == QResource::ZstdCompression)
        return read_zstd_picture(resource.data(), std::size_t(std::max<qint64>(resource.size(), 0)), format);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    QImageReader reader(&file, format);
    return reader.read();
}

// The copy that the build scaled to `size` already, if there is one.
const assets::ShownPicture* stored_at(const assets::Picture& picture, QSize size)
{
    // Matches the name and the exact size, so a size off by one pixel falls back to scaling at run
    // time.
    for (const assets::ShownPicture& shown : assets::shown_pictures)
        if (shown.name == picture.name && QSize(shown.width, shown.height) == size) return &shown;
    return nullptr;
}

// The picture decoded and brought to the size its Image shows it at.
QImage picture_at(const assets::Picture& picture, QSize requested, qreal pixel_ratio)
{
    // A stored copy is tried first, except for the strip, which is always cropped. If that copy
    // fails to decode, the original is decoded.
    if (!shown_as_strip(picture, requested))
        if (const assets::ShownPicture* stored = stored_at(picture, requested_picture_size(natural_size(picture), requested)))
            if (QImage image = decode_resource(qs(stored->resource), "png"); !image.isNull()) return image;
    QImage image = decode_picture(picture);
    if (image.isNull()) return image;
    if (shown_as_strip(picture, requested)) return news_strip_as_shown(image, requested, pixel_ratio);
    // requested_picture_size never enlarges, so a request at or above the natural size returns the
    // image unscaled.
    const QSize size = requested_picture_size(image.size(), requested);
    if (image.size() == size) return image;
    return image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

}  // namespace

QImage read_zstd_picture(const uchar* compressed, std::size_t size, const QByteArray& format)
{
    // The device lives only for this read, and QImageReader::read reads synchronously.
    UnpackedResource bytes(compressed, size);
    QImageReader reader(&bytes, format);
    return reader.read();
}

QImage decode_picture(const assets::Picture& picture)
{
    // The "jpg" of the asset table is passed to QImageReader as the format name "jpeg".
    return decode_resource(qs(picture.resource),
                           picture.format == "jpg" ? QByteArray("jpeg") : QByteArray(picture.format.data()));
}

QSize requested_picture_size(QSize natural, QSize requested)
{
    // An empty natural size returns at once, before any division by its sides.
    if (natural.isEmpty() || (requested.width() <= 0 && requested.height() <= 0)) return natural;
    QSize size;
    // One missing side keeps the proportions. For example, 1920 x 1080 asked at 0 x 760 gives
    // round(1920 * 760 / 1080) = 1351, so 1351 x 760.
    if (requested.width() <= 0)
        size = QSize(qRound(double(natural.width()) * requested.height() / natural.height()), requested.height());
    else if (requested.height() <= 0)
        size = QSize(requested.width(), qRound(double(natural.height()) * requested.width() / natural.width()));
    else
        size = natural.scaled(requested, Qt::KeepAspectRatio);
    // If either side would reach the natural size, the natural size is kept. So 0 x 2000 asked of
    // 1920 x 1080 returns 1920 x 1080.
    if (size.isEmpty() || size.width() >= natural.width() || size.height() >= natural.height()) return natural;
    return size;
}

QImage news_strip_as_shown(const QImage& picture, QSize size, qreal pixel_ratio)
{
    if (picture.isNull() || size.isEmpty()) return {};
    // The middle of the picture with the proportions of `size`.
    const double scale = std::max(double(size.width()) / picture.width(), double(size.height()) / picture.height());
    const int from_width = std::clamp(qRound(size.width() / scale), 1, picture.width());
    const int from_height = std::clamp(qRound(size.height() / scale), 1, picture.height());
    const QRect middle((picture.width() - from_width) / 2, (picture.height() - from_height) / 2, from_width, from_height);
    QImage strip = picture.copy(middle)
                       .scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                       .convertToFormat(QImage::Format_ARGB32_Premultiplied);

    // Keeps what lies inside the outline; its top corners lie above the strip.
    const qreal inset = pixel_ratio;
    const qreal radius = 5 * pixel_ratio;
    QPainterPath outline;
    outline.addRoundedRect(QRectF(inset, -2 * radius, size.width() - 2 * inset, size.height() - inset + 2 * radius),
                           radius, radius);
    // The outline is painted as an alpha mask, and DestinationIn keeps each strip pixel in
    // proportion to the mask's alpha. The conversion to premultiplied ARGB above gives the strip
    // an alpha channel to keep it in.
    QImage kept(size, QImage::Format_Alpha8);
    kept.fill(0);
    {
        QPainter painter(&kept);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(outline, Qt::white);
    }
    QPainter painter(&strip);
    painter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    painter.drawImage(0, 0, kept);
    painter.end();
    return strip;
}

// The first entry is decoded on a thread of its own by PicturesAhead, so the slowest picture must
// stay first. A name not in the assets is skipped.
std::vector<PictureAhead> main_window_pictures()
{
    // The background covers the window's 760 rows; the logo fills its 30 x 30;
    // the news strip the news panel's 524 x 220 at its bottom edge. The cache
    // button and the statistics (from their cache) come last: their sub-trees
    // are made during the first frame.
    const std::pair<std::string_view, QSize> shown[] = {
        {"background", {0, 760}},     {"logo", {30, 30}},          {"play_horse", {58, 58}},
        {"voice_row", {24, 24}},      {"news_strip", {524, 220}},  {"voice_button", {26, 26}},
        {"teamspeak", {26, 26}},      {"dashboard", {26, 26}},     {"site", {26, 26}},
        {"cache_clean", {26, 26}},    {"stat_play_time", {44, 44}}, {"stat_stories", {44, 44}},
        {"stat_missions", {44, 44}},  {"stat_money_spent", {44, 44}},
    };
    std::vector<PictureAhead> pictures;
    for (const auto& [name, size] : shown)
        if (const assets::Picture* picture = picture_named(name)) pictures.push_back({picture, size});
    return pictures;
}

// Its empty source size stays 0 x 0 after scaling by the pixel ratio, so requested_picture_size
// returns the icon's natural size.
PictureAhead window_icon_picture() { return {picture_named("window_icon"), {}}; }

QIcon window_icon(std::optional<QImage> decoded)
{
    // Without a decoded image, QIcon reads the resource itself on the calling thread.
    if (!decoded || decoded->isNull()) return QIcon(qs(picture_named("window_icon")->resource));
    QIcon icon;
    icon.addPixmap(QPixmap::fromImage(*std::move(decoded)));
    return icon;
}

// Makes at most two groups: the first picture alone, and all others in order on one thread. Each
// thread fills the promises of its group in order.
PicturesAhead::PicturesAhead(std::vector<PictureAhead> pictures, qreal pixel_ratio) : pixel_ratio_(pixel_ratio)
{
    std::vector<std::vector<PictureAhead>> groups;
    if (!pictures.empty()) groups.push_back({pictures.front()});
    if (pictures.size() > 1) groups.emplace_back(pictures.begin() + 1, pictures.end());
    for (std::vector<PictureAhead>& group : groups) {
        // Shared, so the promises outlive this constructor for as long as the thread runs.
        auto promises = std::make_shared<std::vector<std::promise<QImage>>>(group.size());
        std::vector<std::pair<const assets::Picture*, QSize>> work;
        for (std::size_t i = 0; i < group.size(); ++i) {
            const assets::Picture& picture = *group[i].picture;
            pending_[picture.name] = (*promises)[i].get_future().share();
            // QSize times qreal rounds each side. For example, 30 x 30 at ratio 1.5 gives 45 x 45
            // device pixels.
            work.emplace_back(&picture, group[i].source_size * pixel_ratio);
        }
        try {
            threads_.push_back(std::async(std::launch::async, [work, promises, pixel_ratio] {
                for (std::size_t i = 0; i < work.size(); ++i)
                    (*promises)[i].set_value(picture_at(*work[i].first, work[i].second, pixel_ratio));
            }));
        } catch (const std::system_error&) {
            // No thread: these pictures are decoded when they are asked for.
            for (const PictureAhead& ahead : group) pending_.erase(ahead.picture->name);
        }
    }
}

// The lock covers only the removal. get() waits outside it, so a take of another picture is not
// held up by a decode still running.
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

// Destroying a future from std::async blocks until its thread ends. So this waits for every decode
// before clearing what was not taken.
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
    const QSize wanted = shown_size(*picture, requested_size);
    std::optional<QImage> image = ahead_->take(picture->name);
    // Decoded for another size (a screen of another pixel ratio, a second use): anew.
    if (!image || image->size() != wanted) image = picture_at(*picture, requested_size, ahead_->pixel_ratio());
    if (size) *size = natural_size(*picture);
    return *image;
}

QUrl PictureUrls::intercept(const QUrl& url, DataType type)
{
    // Only URL strings under qrc:/assets/pictures/ are considered. Every other URL passes
    // unchanged.
    if (type != UrlString || url.scheme() != QLatin1String("qrc") || !url.path().startsWith(picture_folder))
        return url;
    const QString file = url.path().mid(picture_folder.size());
    const assets::Picture* picture = picture_in_file(file);
    if (!picture) return url;
    // Only the main window's pictures are redirected. Others stay qrc URLs and are decoded by Qt
    // when their Images ask for them.
    for (const PictureAhead& ahead : main_window_pictures())
        if (ahead.picture == picture) return QUrl(QStringLiteral("image://kestrove/") + file);
    return url;
}

}  // namespace kestrove

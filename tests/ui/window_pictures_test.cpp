// The main window's pictures decoded ahead: the size an Image's sourceSize
// asks for, the provider handing out what the threads decoded (the same
// pixels Qt's reader gives) and decoding anew for any other request, the URLs
// it takes over, and the live window showing every picture at its size.
#include <QQuickItem>
#include <QResource>
#include <QUrl>
#include <array>
#include <gtest/gtest.h>

#include "pictures.h"
#include "window_probe.h"

namespace kestrove {
namespace {

using testing::LiveWindow;

// Returns the name the provider is asked for: the part of the resource path after the last '/'.
// With no '/', rfind gives npos, and npos + 1 wraps to 0, keeping the whole path.
QString file_of(const assets::Picture& picture)
{
    const std::string_view resource = picture.resource;
    return QString::fromUtf8(resource.substr(resource.rfind('/') + 1).data());
}

// Each case traces one use, for example 2048 × 1153 asked for 760 high: 2048 × 760 / 1153 ≈
// 1349.9, giving 1350 wide.
TEST(PictureSize, FollowsTheSourceSizeWithoutEverGrowingThePicture)
{
    struct Case {
        QSize natural, requested, expected;
    };
    // The 2306 case asks for twice the natural height and is held at 2048 × 1153. A side of 0
    // means that side follows from the other.
    const Case cases[] = {
        {{2048, 1153}, {0, 760}, {1350, 760}},    // the background: the window's height, proportions kept
        {{960, 960}, {30, 30}, {30, 30}},         // the logo
        {{960, 960}, {60, 60}, {60, 60}},         // the logo on a screen of pixel ratio 2
        {{1024, 505}, {488, 0}, {488, 241}},      // a width alone
        {{128, 120}, {56, 56}, {56, 52}},         // two sides: fits inside
        {{128, 128}, {}, {128, 128}},             // no sourceSize
        {{2048, 1153}, {0, 2306}, {2048, 1153}},  // never larger than the picture
        {{128, 128}, {128, 0}, {128, 128}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(requested_picture_size(c.natural, c.requested), c.expected)
            << c.requested.width() << " x " << c.requested.height();
}

// For each picture the provider is asked twice. The first time it should hand out the copy decoded
// ahead, and the second time decode again, giving equal pixels both times.
TEST(PicturesAhead, HandOutTheReadersPixelsOnceAtTheirSizeAndDecodeAnewAfterwards)
{
    testing::ensure_ui_application();
    const auto ahead = std::make_shared<PicturesAhead>(main_window_pictures(), 1.0);
    PictureProvider provider(ahead);
    for (const PictureAhead& each : main_window_pictures()) {
        SCOPED_TRACE(std::string(each.picture->name));
        const QSize natural(each.picture->width, each.picture->height);
        // The expected image is built independently: Qt's reader decodes the picture, and only
        // then is it scaled to the size the source size asks for.
        const QSize wanted = requested_picture_size(natural, each.source_size);
        QImage expected = decode_picture(*each.picture);
        ASSERT_EQ(expected.size(), natural);
        // The news strip is cropped and cut to the panel's shape, not just scaled, so its expected
        // image comes from `news_strip_as_shown`.
        if (each.picture->name == "news_strip")
            expected = news_strip_as_shown(expected, each.source_size, 1.0);
        else if (wanted != natural)
            expected = expected.scaled(wanted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);

        QSize reported;
        const QImage first = provider.requestImage(file_of(*each.picture), &reported, each.source_size);
        // The reported size is the picture's natural one, not the decoded one.
        EXPECT_EQ(reported, natural);
        EXPECT_EQ(first, expected);
        // Handed out once: a second Image gets the same picture decoded anew.
        EXPECT_FALSE(ahead->take(each.picture->name).has_value());
        EXPECT_EQ(provider.requestImage(file_of(*each.picture), nullptr, each.source_size), expected);
    }
    // Another size than the one decoded ahead, as on a screen of another pixel ratio.
    const auto fresh = std::make_shared<PicturesAhead>(main_window_pictures(), 1.0);
    PictureProvider other(fresh);
    // A new set, asked for the logo at 60 × 60, still gets 60 × 60. That is the pixel-ratio-2 size
    // from the cases above.
    EXPECT_EQ(other.requestImage("logo.png", nullptr, QSize(60, 60)).size(), QSize(60, 60));
    // 1520 is twice the 760 rows of the window, and the result is held at the natural 2048 × 1153,
    // as `requested_picture_size` gives.
    EXPECT_EQ(other.requestImage("background.png", nullptr, QSize(0, 1520)).size(), QSize(2048, 1153));
    // A name not among the pictures gives a null image rather than failing.
    EXPECT_TRUE(other.requestImage("no-such-picture.png", nullptr, {}).isNull());
}

// Each stored reduced copy must be the smooth scaling of its original to exactly the stored width
// and height.
TEST(ShownPictures, AreTheOriginalsAsTheLauncherWouldScaleThemPixelForPixel)
{
    testing::ensure_ui_application();
    for (const assets::ShownPicture& shown : assets::shown_pictures) {
        SCOPED_TRACE(std::string(shown.name));
        // Finds the original by name; the last match wins, and none leaves it null, which stops
        // this case.
        const assets::Picture* original = nullptr;
        for (const assets::Picture& picture : assets::pictures)
            if (picture.name == shown.name) original = &picture;
        ASSERT_NE(original, nullptr);
        const QSize size(shown.width, shown.height);
        const QImage stored(QString::fromUtf8(shown.resource.data(), qsizetype(shown.resource.size())), "png");
        ASSERT_EQ(stored.size(), size);
        EXPECT_EQ(stored, decode_picture(*original).scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    }
}

TEST(ZstdPicture, ReadsThePixelsQtUnpacksAndNothingFromADamagedFrame)
{
    testing::ensure_ui_application();
    const QResource background(QStringLiteral(":/assets/pictures/background.png"));
    // The check needs a real zstd frame, so it stops if the background resource was packed any
    // other way.
    ASSERT_EQ(background.compressionAlgorithm(), QResource::ZstdCompression);
    QImage unpacked_whole;
    // The reference is Qt's own unpacking of the same resource, decoded as PNG.
    ASSERT_TRUE(unpacked_whole.loadFromData(background.uncompressedData(), "png"));
    const auto* data = background.data();
    const auto size = std::size_t(background.size());
    const QByteArray garbage(4096, 'x');
    struct Case {
        const char* what;
        const uchar* data;
        std::size_t size;
        bool readable;
    };
    // Only the whole frame is readable: a frame cut short, a header alone, no bytes, or bytes that
    // are not zstd must each give a null image and not a partial picture.
    const Case cases[] = {
        {"whole frame", data, size, true},
        {"cut in the middle", data, size / 2, false},
        {"only the frame header", data, 16, false},
        {"no bytes", data, 0, false},
        {"not zstd", reinterpret_cast<const uchar*>(garbage.constData()), std::size_t(garbage.size()), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QImage image = read_zstd_picture(c.data, c.size, "png");
        if (c.readable)
            EXPECT_EQ(image, unpacked_whole);
        else
            EXPECT_TRUE(image.isNull());
    }
}

TEST(NewsStripAsShown, IsTheMiddleOfThePictureCutToThePanelsRoundedBottomCorners)
{
    testing::ensure_ui_application();
    const assets::Picture* strip = nullptr;
    for (const assets::Picture& picture : assets::pictures)
        if (picture.name == "news_strip") strip = &picture;
    ASSERT_NE(strip, nullptr);
    const QImage picture = decode_picture(*strip);
    for (const qreal ratio : {1.0, 2.0}) {
        SCOPED_TRACE(ratio);
        // The panel's 524 × 220, multiplied by the ratio: 1048 × 440 at ratio 2.
        const QSize size = QSize(524, 220) * ratio;
        const QImage shown = news_strip_as_shown(picture, size, ratio);
        ASSERT_EQ(shown.size(), size);
        const int w = size.width(), h = size.height();
        const auto alpha = [&shown](int x, int y) { return qAlpha(shown.pixel(x, y)); };
        // The panel's border and what lies outside its rounded corners stay clear.
        for (int y : {0, h / 2, h - 1}) {
            EXPECT_EQ(alpha(0, y), 0) << y;
            EXPECT_EQ(alpha(w - 1, y), 0) << y;
        }
        EXPECT_EQ(alpha(w / 2, h - 1), 0);
        // One device pixel in from each bottom corner lies outside the rounded curve, so it stays
        // clear.
        EXPECT_EQ(alpha(int(ratio), h - 1 - int(ratio)), 0);
        EXPECT_EQ(alpha(w - 1 - int(ratio), h - 1 - int(ratio)), 0);
        // Inside: the picture, its top corners square.
        for (const QPoint inside : {QPoint(int(2 * ratio), 0), QPoint(w - 1 - int(2 * ratio), 0), QPoint(w / 2, h - 1 - int(2 * ratio)),
                                    QPoint(int(6 * ratio), h - int(6 * ratio))})
            EXPECT_EQ(alpha(inside.x(), inside.y()), 255) << inside.x() << ", " << inside.y();
    }
    // Cropped to cover, as PreserveAspectCrop shows it: the picture's middle
    // rows, the whole of its width (compared by the mean of small blocks, as
    // two scalings differ pixel by pixel).
    const QImage shown = news_strip_as_shown(picture, {524, 220}, 1.0);
    // Scaled to the full width; the rows that do not fit are cut, and `top` is the number of rows
    // cut above, the same as below, give or take one.
    const QImage covered = picture.scaledToWidth(524, Qt::SmoothTransformation);
    const int top = (covered.height() - 220) / 2;
    // Averages each channel over a block, so two smooth scalings that differ by a few values per
    // pixel can still be compared.
    const auto mean = [](const QImage& image, QRect block) {
        double sum[3] = {};
        for (int y = block.top(); y <= block.bottom(); ++y)
            for (int x = block.left(); x <= block.right(); ++x) {
                const QRgb pixel = image.pixel(x, y);
                sum[0] += qRed(pixel), sum[1] += qGreen(pixel), sum[2] += qBlue(pixel);
            }
        const double count = double(block.width()) * block.height();
        return std::array<double, 3>{sum[0] / count, sum[1] / count, sum[2] / count};
    };
    for (const QPoint at : {QPoint(100, 50), QPoint(262, 110), QPoint(400, 180), QPoint(20, 10)}) {
        // An 11 × 11 block centred on `at`. Each centre lies at least 5 from the panel's edges, so
        // the block stays inside.
        const QRect block(at - QPoint(5, 5), QSize(11, 11));
        const auto a = mean(shown, block), b = mean(covered, block.translated(0, top));
        // A mean may differ by up to 6 of 255 in each channel.
        for (int channel = 0; channel < 3; ++channel) EXPECT_NEAR(a[channel], b[channel], 6) << at.x() << ", " << at.y();
    }
}

TEST(PictureUrls, TakeOverOnlyTheMainWindowsPicturesNamedByUrlProperties)
{
    PictureUrls urls;
    using Type = QQmlAbstractUrlInterceptor::DataType;
    // A picture of the main window, loaded from qrc as a URL property, is redirected to the
    // `kestrove` image provider under its file name.
    EXPECT_EQ(urls.intercept(QUrl("qrc:/assets/pictures/background.png"), Type::UrlString),
              QUrl("image://kestrove/background.png"));
    EXPECT_EQ(urls.intercept(QUrl("qrc:/assets/pictures/teamspeak.png"), Type::UrlString),
              QUrl("image://kestrove/teamspeak.png"));
    EXPECT_EQ(urls.intercept(QUrl("qrc:/assets/pictures/stat-play-time.png"), Type::UrlString),
              QUrl("image://kestrove/stat-play-time.png"));
    // Left as they are: an .ico, a PNG name that is not one of the pictures, a font, and the same
    // path under the file scheme.
    for (const char* untouched : {"qrc:/assets/pictures/window-icon.ico", "qrc:/assets/pictures/nothing.png",
                                  "qrc:/assets/fonts/Rye-Regular.ttf", "file:///assets/pictures/background.png"})
        EXPECT_EQ(urls.intercept(QUrl(untouched), Type::UrlString), QUrl(untouched)) << untouched;
    // The same picture URL, asked for as a QML file and not a URL string, is not taken over.
    EXPECT_EQ(urls.intercept(QUrl("qrc:/assets/pictures/background.png"), Type::QmlFile),
              QUrl("qrc:/assets/pictures/background.png"));
}

TEST(WindowPictures, EveryPictureOfTheFirstFrameIsShownAtItsSize)
{
    LiveWindow w;
    struct Shown {
        const char* item;
        QSize decoded;
    };
    const auto expect_decoded = [](const QQuickItem* image, const Shown& s) {
        ASSERT_NE(image, nullptr) << s.item;
        // The Image must have finished loading.
        EXPECT_EQ(image->property("status").toInt(), 1) << s.item;  // Image.Ready
        // The implicit size is the decoded size, so this checks the size the pictures were decoded
        // at, not the size they are drawn at.
        EXPECT_EQ(QSize(int(image->implicitWidth()), int(image->implicitHeight())), s.decoded) << s.item;
    };
    const auto icon_of = [](QQuickItem* holder) {
        return testing::item_named(holder, "icon_slot")->property("item").value<QQuickItem*>();
    };
    const Shown shown[] = {{"background", {1350, 760}}, {"logo", {30, 30}},     {"horse", {58, 58}},
                           {"envelope", {24, 24}},      {"news_strip", {524, 220}}};
    for (const Shown& s : shown) {
        QQuickItem* item = w.item(s.item);
        // The news strip's picture is the first child of the named item; `value(0)` gives null
        // when there is none, and the check on null then reports it.
        if (QString(s.item) == "news_strip") item = item->childItems().value(0);
        expect_decoded(item, s);
    }
    // The icons are decoded at the size of their cells, the 120 × 128 bathtub fitted inside.
    const Shown icons[] = {{"voice_button", {26, 26}}, {"teamspeak_button", {26, 24}}, {"dash_button", {26, 26}},
                           {"site_button", {26, 26}},  {"cache_button", {24, 26}}};
    for (const Shown& s : icons) expect_decoded(icon_of(w.item(s.item)), s);
    // The statistics cards exist only once the statistics are loaded, so their icons are looked up
    // after settling.
    w.model().set_stats_loaded(true);
    w.settle();
    // `missions_card` is decoded at 44 × 29, so its picture is not square like the others.
    const Shown stats[] = {{"play_time_card", {44, 44}}, {"stories_card", {44, 44}},
                           {"missions_card", {44, 29}},  {"money_spent_card", {44, 44}}};
    for (const Shown& s : stats) expect_decoded(icon_of(testing::item_named(w.item("stats_slot"), s.item)), s);
}

}  // namespace
}  // namespace kestrove

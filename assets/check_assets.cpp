// Build-time check of the embedded assets: every font must be taken by the
// font database and every picture must decode in its format at its size, so
// that a damaged file fails the build and never the player's start.
#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QString>
#include <cstdio>

#include "embedded_assets.h"

namespace {

// Maps a resource path to its file under assets_dir by dropping the eight characters of ":/assets"
// and keeping the rest with its slash: ":/assets/fonts/Inter-Regular.ttf" becomes assets_dir +
// "/fonts/Inter-Regular.ttf".
QString source_path(const QString& assets_dir, std::string_view resource)
{
    // ":/assets/x" is the file x of the assets folder.
    return assets_dir + QString::fromUtf8(resource.substr(8).data(), qsizetype(resource.size() - 8));
}

// Returns an empty string when the font passes and a reason otherwise, the convention every check
// here shares with report in main.
QString check_font(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return "cannot read: " + file.errorString();
    // The whole file goes to the font database from memory; a negative id means the database
    // refused it.
    const int id = QFontDatabase::addApplicationFontFromData(file.readAll());
    if (id < 0) return "refused by the font database";
    // An accepted font must also name at least one family.
    if (QFontDatabase::applicationFontFamilies(id).isEmpty()) return "no family";
    return {};
}

// The icon is one directory entry whose image is a PNG.
QString check_icon_layout(const QByteArray& bytes)
{
    // Twenty-two bytes cover the six-byte header and one sixteen-byte directory entry; the first
    // four bytes must be the reserved 0 and the type 1, both little-endian.
    if (bytes.size() < 22 || bytes[0] != 0 || bytes[1] != 0 || bytes[2] != 1 || bytes[3] != 0)
        return "not an icon file";
    // Bytes 4 and 5 hold the entry count, little-endian, so only a count of exactly 1 passes.
    if (bytes[4] != 1 || bytes[5] != 0) return "icon must hold exactly one entry";
    // The entry's image offset is the little-endian 32-bit value at bytes 18 to 21, twelve bytes
    // into the entry that starts at byte 6.
    const auto offset = quint32(uchar(bytes[18])) | quint32(uchar(bytes[19])) << 8 |
                        quint32(uchar(bytes[20])) << 16 | quint32(uchar(bytes[21])) << 24;
    // The image at that offset must begin with the eight-byte PNG signature.
    if (!bytes.mid(offset, 8).startsWith("\x89PNG\r\n\x1a\n")) return "icon entry is not a PNG";
    return {};
}

QString check_picture(const QString& path, const kestrove::assets::Picture& picture)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return "cannot read: " + file.errorString();
    const QByteArray bytes = file.readAll();
    // Qt's image plugins name JPEG "jpeg", so the table's "jpg" is mapped before comparing; the
    // other formats are compared as written.
    const QByteArray expected = picture.format == "jpg" ? "jpeg" : QByteArray(picture.format.data());
    // Icons must pass the layout check before anything is decoded.
    if (picture.format == "ico")
        if (QString layout = check_icon_layout(bytes); !layout.isEmpty()) return layout;

    // A second handle for the format sniff, since imageFormat reads from a device while bytes
    // already holds the whole file.
    QFile device(path);
    device.open(QIODevice::ReadOnly);
    // The format is detected from the content, so a file whose bytes disagree with its listed
    // format fails even if it would decode.
    const QByteArray detected = QImageReader::imageFormat(&device);
    if (detected != expected) return "format is '" + QString(detected) + "', not '" + expected + "'";
    QImage image;
    if (!image.loadFromData(bytes, expected.constData())) return "does not decode";
    // Width and height must match the table exactly, and so must the presence of alpha below.
    if (image.width() != picture.width || image.height() != picture.height)
        return QString("is %1 x %2, not %3 x %4")
            .arg(image.width()).arg(image.height()).arg(picture.width).arg(picture.height);
    if (image.hasAlphaChannel() != picture.alpha)
        return picture.alpha ? "has no alpha channel" : "has an alpha channel";
    return {};
}

}  // namespace

int main(int argc, char** argv)
{
    // Arguments are checked before the application object exists; status 2 marks a usage error,
    // apart from 1 for failed assets.
    if (argc != 3) {
        std::fprintf(stderr, "usage: check_assets ASSETS_DIR STAMP\n");
        return 2;
    }
    // The font database needs a GUI application object.
    QGuiApplication app(argc, argv);
    const QString assets_dir = QString::fromLocal8Bit(argv[1]);
    int failures = 0;
    // Prints and counts each failure without stopping, so one run lists every bad asset.
    auto report = [&failures](std::string_view resource, const QString& error) {
        if (error.isEmpty()) return;
        std::fprintf(stderr, "asset %.*s: %s\n", int(resource.size()), resource.data(), qPrintable(error));
        ++failures;
    };
    for (std::string_view font : kestrove::assets::font_resources)
        report(font, check_font(source_path(assets_dir, font)));
    for (const auto& picture : kestrove::assets::pictures)
        report(picture.resource, check_picture(source_path(assets_dir, picture.resource), picture));
    if (failures) return 1;

    // The stamp is created only after every check passed, so its existence means all assets
    // passed; failing to create it also returns 1.
    QFile stamp(QString::fromLocal8Bit(argv[2]));
    if (!stamp.open(QIODevice::WriteOnly)) return 1;
    return 0;
}

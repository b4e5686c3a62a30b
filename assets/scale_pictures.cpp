// Build step: the pictures of `shown_pictures` at the size the window shows
// them, made by the same Qt calls the launcher would run on the original
// (its reader, then smooth scaling), so that the stored copy holds exactly
// the pixels the launcher would otherwise compute at every start. Stored
// rows: rcc packs them with zstd, which unpacks faster than inflate.
//
//   kestrove_scale_pictures ASSETS_DIR/ OUT_DIR/
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QString>
#include <cstdio>

#include "embedded_assets.h"

namespace {

QString from(std::string_view text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

// ":/assets/x" is the file x below the folder.
QString file_below(const QString& dir, std::string_view resource) { return dir + from(resource.substr(9)); }

const kestrove::assets::Picture* original_of(const kestrove::assets::ShownPicture& shown)
{
    for (const auto& picture : kestrove::assets::pictures)
        if (picture.name == shown.name) return &picture;
    return nullptr;
}

}  // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: kestrove_scale_pictures ASSETS_DIR/ OUT_DIR/\n");
        return 2;
    }
    const QString assets_dir = QString::fromLocal8Bit(argv[1]);
    const QString out_dir = QString::fromLocal8Bit(argv[2]);
    for (const auto& shown : kestrove::assets::shown_pictures) {
        const auto* original = original_of(shown);
        if (!original || original->format != "png") {
            std::fprintf(stderr, "%s: no PNG picture of that name\n", shown.name.data());
            return 1;
        }
        QImageReader reader(file_below(assets_dir, original->resource), "png");
        const QImage image = reader.read();
        if (image.isNull() || image.hasAlphaChannel()) {
            std::fprintf(stderr, "%s: does not decode as an opaque picture\n", shown.name.data());
            return 1;
        }
        const QImage scaled =
            image.scaled(QSize(shown.width, shown.height), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        QImageWriter writer(file_below(out_dir, shown.resource), "png");
        writer.setQuality(100);  // no deflate: stored rows
        if (!writer.write(scaled)) {
            std::fprintf(stderr, "%s: %s\n", shown.name.data(), qPrintable(writer.errorString()));
            return 1;
        }
    }
    return 0;
}

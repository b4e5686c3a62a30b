#include "fonts.h"

#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QResource>
#include <QString>
#include <fontconfig/fontconfig.h>
#include <future>

#include "ahead.h"
#include "embedded_assets.h"

namespace kestrove {
namespace {

std::future<void> font_configuration;

}  // namespace

void prepare_font_configuration() { font_configuration = run_ahead([] { FcInit(); }); }

std::expected<void, std::string> register_fonts(const std::vector<FontData>& fonts)
{
    // Two set-ups at once would each load the whole configuration.
    if (font_configuration.valid()) font_configuration.get();
    for (const FontData& font : fonts) {
        const int id = QFontDatabase::addApplicationFontFromData(font.bytes);
        if (id < 0 || QFontDatabase::applicationFontFamilies(id).isEmpty())
            return std::unexpected("Falha ao registrar a fonte " + font.name + ": arquivo de fonte recusado");
    }
    return {};
}

std::expected<std::vector<FontData>, std::string> embedded_fonts()
{
    std::vector<FontData> fonts;
    for (std::string_view resource : assets::font_resources) {
        const QString path = QString::fromUtf8(resource.data(), qsizetype(resource.size()));
        const std::string name(resource.substr(resource.rfind('/') + 1));
        const QResource embedded(path);
        if (!embedded.isValid()) return std::unexpected("Falha ao carregar a fonte " + name + ": recurso ausente");
        // The font database keeps the bytes for the whole run: it gets the
        // executable's own copy, unless the resource is stored compressed.
        QByteArray bytes = embedded.compressionAlgorithm() == QResource::NoCompression
                               ? QByteArray::fromRawData(reinterpret_cast<const char*>(embedded.data()),
                                                         qsizetype(embedded.size()))
                               : embedded.uncompressedData();
        fonts.push_back({name, std::move(bytes)});
    }
    return fonts;
}

std::expected<void, std::string> add_embedded_fonts()
{
    auto fonts = embedded_fonts();
    if (!fonts) return std::unexpected(fonts.error());
    return register_fonts(*fonts);
}

void use_default_family()
{
    // Plain Text items take the application font: every text that names no
    // family shows in the default family. Unhinted, every text has the
    // shapes and advances the GPU renderer's distance fields give it, also
    // under the software renderer, whose glyph loads skip the hinter.
    QFont font(QStringLiteral("Alegreya Sans"));
    font.setHintingPreference(QFont::PreferNoHinting);
    QGuiApplication::setFont(font);
}

std::expected<void, std::string> register_embedded_fonts()
{
    if (auto added = add_embedded_fonts(); !added) return added;
    use_default_family();
    return {};
}

}  // namespace kestrove

#include "fonts.h"

#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QResource>
#include <QString>
#include <QTextLayout>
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

std::span<const TextFace> first_frame_faces()
{
    static constexpr TextFace faces[] = {
        {"Alegreya Sans", 11, QFont::Normal, u"\u2605\u25c6"},  // the dividers' "◆ ★ ◆"
        {"Alegreya Sans", 12, QFont::Normal, u"\u2605"},
        {"Alegreya Sans", 12, QFont::DemiBold},
        {"Alegreya Sans", 15, QFont::DemiBold},
        {"Alegreya Sans", 18, QFont::Normal},
        {"Alegreya Sans", 22, QFont::Normal, u"\u2605"},
        {"Alfa Slab One", 11, QFont::Normal},
        {"Alfa Slab One", 17, QFont::Normal},
        {"Archivo Narrow", 15, QFont::Medium},
        {"Bebas Neue", 15, QFont::Normal},
        {"Bebas Neue", 20, QFont::Normal},
        {"Bree Serif", 13, QFont::Normal},
        {"Cinzel", 10, QFont::Normal},
        {"Enriqueta", 11, QFont::DemiBold, u"\u2605"},
        {"Enriqueta", 14, QFont::DemiBold},
        {"Inter", 11, QFont::Medium},
        {"Rye", 44, QFont::Normal},
        {"Sancreek", 21, QFont::Normal},
        {"Sancreek", 25, QFont::Normal},
        {"Sancreek", 35, QFont::Normal},
    };
    return faces;
}

std::vector<QFont> make_font_engines(std::span<const TextFace> faces)
{
    std::vector<QFont> fonts;
    for (const TextFace& face : faces) {
        // As a text makes its font: the default font with its own family, size and weight.
        QFont font = QGuiApplication::font();
        font.setFamily(QString::fromLatin1(face.family));
        font.setPixelSize(face.pixel_size);
        font.setWeight(face.weight);
        QTextLayout layout(QStringLiteral("Aa") + QString::fromUtf16(face.fallback), font);
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        fonts.push_back(font);
    }
    return fonts;
}

}  // namespace kestrove

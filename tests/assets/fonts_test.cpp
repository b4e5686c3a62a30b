// The embedded fonts: registered in their order, every family reachable by
// name, the default family set, and a refused font failing window creation.
#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>
#include <QWindow>
#include <gtest/gtest.h>

#include "env_override.h"
#include "fonts.h"
#include "qt_app.h"
#include "qt_toolkit.h"
#include "app/startup.h"
#include "temp_dir.h"

namespace kestrove {
namespace {

using testing::ThemeEngine;

// Reads a theme property as a std::string, so it can be compared with gtest.
std::string theme_text(const QObject& theme, const char* property)
{
    return theme.property(property).toString().toStdString();
}

TEST(EmbeddedFonts, AreRegisteredInTheirOrderWithTheirFamilies)
{
    ThemeEngine themed;
    // The Sancreek file's family is whatever name the theme gives font_bronco, not a fixed string.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"AlegreyaSans-Medium.ttf", "Alegreya Sans"},
        {"AlegreyaSans-Regular.ttf", "Alegreya Sans"},
        {"AlfaSlabOne-Regular.ttf", "Alfa Slab One"},
        {"ArchivoNarrow-Regular.ttf", "Archivo Narrow"},
        {"BebasNeue-Regular.ttf", "Bebas Neue"},
        {"BreeSerif-Regular.ttf", "Bree Serif"},
        {"Sancreek-Regular.ttf", theme_text(themed.theme(), "font_bronco")},
        {"Cinzel-Regular.ttf", "Cinzel"},
        {"Inter-Regular.ttf", "Inter"},
        {"Rye-Regular.ttf", "Rye"},
    };
    auto fonts = embedded_fonts();
    ASSERT_TRUE(fonts) << fonts.error();
    ASSERT_EQ(fonts->size(), expected.size());
    // Registration must come after embedded_fonts is listed, since the ids used below count from
    // the first font registered in this process.
    ASSERT_TRUE(register_embedded_fonts());
    // A fresh process numbers its application fonts from 0 in registration order.
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ((*fonts)[i].name, expected[i].first);
        // Id i belongs to the i-th registered file, so a reordered list shows up as a wrong family
        // at the first index that moved.
        const QStringList families = QFontDatabase::applicationFontFamilies(int(i));
        ASSERT_FALSE(families.isEmpty()) << expected[i].first;
        EXPECT_EQ(families.first().toStdString(), expected[i].second) << families.join(", ").toStdString();
    }
}

TEST(EmbeddedFonts, EveryFamilyOfTheThemeResolvesByNameAfterRegistration)
{
    ThemeEngine themed;
    ASSERT_TRUE(register_embedded_fonts());
    const char* properties[] = {"font_alegreya_sans", "font_bronco", "font_bebas_neue",
                                "font_rye", "font_archivo_narrow", "font_alfa_slab_one",
                                "font_inter", "font_cinzel", "font_bree_serif"};
    for (const char* property : properties) {
        const QString family = themed.theme().property(property).toString();
        ASSERT_FALSE(family.isEmpty()) << property;
        EXPECT_TRUE(QFontDatabase::families().contains(family)) << property;
        // QFontInfo returns the family actually matched, so equality means the name resolved to
        // the registered font and not to a substitute.
        EXPECT_EQ(QFontInfo(QFont(family)).family(), family) << property;
    }
    // The stand-in keeps its own name: no font carries the personal-use name.
    EXPECT_NE(theme_text(themed.theme(), "font_bronco"), "Bronco Personal Use");
    EXPECT_FALSE(QFontDatabase::families().contains("Bronco Personal Use"));
    // font_enriqueta is checked only by name; it is not among the properties tested for
    // registration above.
    EXPECT_EQ(theme_text(themed.theme(), "font_enriqueta"), "Enriqueta");
}

TEST(EmbeddedFonts, DefaultFamilyIsAlegreyaSansWithItsMediumWeight)
{
    ThemeEngine themed;
    ASSERT_TRUE(register_embedded_fonts());
    const QString family = themed.theme().property("font_alegreya_sans").toString();
    // Both the requested application font and the family it resolves to must be the Alegreya Sans
    // family.
    EXPECT_EQ(QGuiApplication::font().family(), family);
    EXPECT_EQ(QFontInfo(QGuiApplication::font()).family(), family);
    EXPECT_TRUE(QFontDatabase::styles(family).contains("Medium"));
    QFont medium(family);
    medium.setWeight(QFont::Medium);
    // Asking for QFont::Medium must select the registered Medium style, not a synthesised weight.
    EXPECT_EQ(QFontInfo(medium).styleName(), "Medium");
}

TEST(EmbeddedFonts, RefusedFontStopsRegistrationWithItsName)
{
    testing::ensure_application();
    auto fonts = embedded_fonts();
    ASSERT_TRUE(fonts);
    // Rye is the last embedded font; its first 1000 bytes make the truncated case.
    const QByteArray rye = fonts->back().bytes;
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"vazia.ttf", QByteArray()},
        {"lixo.ttf", QByteArray("isto não é uma fonte")},
        {"cortada.ttf", rye.left(1000)},
    };
    for (const auto& broken : cases) {
        // Each list puts a broken font before a valid one, so the error must name the broken font.
        const std::vector<FontData> list = {{broken.name, broken.bytes}, fonts->back()};
        auto registered = register_fonts(list);
        ASSERT_FALSE(registered) << broken.name;
        EXPECT_EQ(registered.error(),
                  std::string("Falha ao registrar a fonte ") + broken.name + ": arquivo de fonte recusado");
    }
    // Nothing after the refused font was handed over.
    EXPECT_FALSE(QFontDatabase::families().contains("Rye"));
}

// Registration that always fails, handed to QtToolkit in place of the embedded fonts.
std::expected<void, std::string> register_broken_font()
{
    return register_fonts({{"quebrada.ttf", QByteArray("not a font")}});
}

TEST(EmbeddedFonts, RefusedFontFailsWindowCreationBeforeAnyWindowExists)
{
    QtToolkit toolkit(register_broken_font);
    auto window = toolkit.create_window();
    ASSERT_FALSE(window);
    EXPECT_EQ(window.error(), "Falha ao registrar a fonte quebrada.ttf: arquivo de fonte recusado");
    // Fonts are registered before any window is made, so a refused font leaves no top-level window
    // behind.
    EXPECT_TRUE(QGuiApplication::topLevelWindows().isEmpty());
}

TEST(EmbeddedFonts, RefusedFontEndsTheStartUpWithStatusOne)
{
    testing::TempDir home;
    testing::EnvOverride env;
    env.set("LOCALAPPDATA", home.path().string());
    QtToolkit toolkit(register_broken_font);
    StartupJobs jobs{[](SharedConfig, WeakWindow) {}, [](SharedConfig, WeakWindow) {},
                     [](SharedConfig, SharedPendingUpdate, WeakWindow) {}, [](std::string, WeakWindow) {}};
    // This call uses run_launcher's default thread starter, with the real QtToolkit and jobs that
    // do nothing.
    const LaunchOutcome outcome = run_launcher(toolkit, jobs);
    EXPECT_EQ(outcome.exit_status, 1);
    // The refused font's message reaches the error output with the same "Error: " prefix as other
    // window failures.
    EXPECT_EQ(outcome.error_output, "Error: Falha ao registrar a fonte quebrada.ttf: arquivo de fonte recusado\n");
}

}  // namespace
}  // namespace kestrove

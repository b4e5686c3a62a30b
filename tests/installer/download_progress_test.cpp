/*
 * Checks the pure helpers behind the download bar: the percent scales received over total onto 0
 * to 70, and the caption prints both counts in mebibytes with one decimal and a decimal point,
 * even under a locale that writes a comma.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <string>

#include "env_override.h"
#include "installer/download.h"
#include "temp_dir.h"

namespace kestrove {
namespace {

using testing::EnvOverride;
using testing::TempDir;

TEST(DownloadProgress, PercentAndMegabyteTexts)
{
    struct Case {
        std::uint64_t received;
        std::uint64_t total;
        double percent;
        std::string text;
    };
    // Worked rows: 524,288 of 2,621,440 is a fifth, so 14.0 percent and 0.5 of 2.5 MB; 81,920
    // bytes is 0.078 MB, printed as 0.1.
    const Case cases[] = {
        {524'288, 2'621'440, 14.0, "Baixando SaltyChat... 0.5 MB de 2.5 MB"},
        {2'621'440, 2'621'440, 70.0, "Baixando SaltyChat... 2.5 MB de 2.5 MB"},
        {81'920, 2'621'440, 2.1875, "Baixando SaltyChat... 0.1 MB de 2.5 MB"},
        {1, 268'435'456, 70.0 / 268'435'456, "Baixando SaltyChat... 0.0 MB de 256.0 MB"},
        {1'048'576 * 3 / 2, 1'048'576 * 10, 10.5, "Baixando SaltyChat... 1.5 MB de 10.0 MB"},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(download_percent(c.received, c.total), c.percent, 1e-9) << c.text;
        EXPECT_EQ(download_progress_text("Baixando SaltyChat", c.received, c.total), c.text);
    }
}

TEST(DownloadProgress, DecimalPointEvenUnderACommaLocale)
{
    // Qt sets the C locale from the environment; Brazilian Portuguese writes 0,5.
    TempDir locales;
    // Compiles a pt_BR locale into the temporary folder and points LOCPATH at it, so the check
    // does not depend on locales installed on the machine.
    const std::string build = "localedef -i pt_BR -f UTF-8 '" + (locales / "pt_BR.UTF-8").string() + "' 2>/dev/null";
    ASSERT_EQ(std::system(build.c_str()), 0);
    EnvOverride env;
    env.set("LOCPATH", locales.path().string());
    ASSERT_NE(std::setlocale(LC_ALL, "pt_BR.UTF-8"), nullptr);
    char printed[16];
    std::snprintf(printed, sizeof printed, "%.1f", 0.5);
    // This proves the comma locale really took effect, so the next check cannot pass merely
    // because the C locale is still active.
    ASSERT_STREQ(printed, "0,5");

    EXPECT_EQ(download_progress_text("Baixando", 524'288, 2'621'440), "Baixando... 0.5 MB de 2.5 MB");
    std::setlocale(LC_ALL, "C");
}

}  // namespace
}  // namespace kestrove

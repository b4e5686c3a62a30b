// The contact sheet: a real window under a private Xvfb with every font and
// picture, saved as build/screenshots/contact-sheet.png for a person to look at.
#include <QImage>
#include <QSet>
#include <QString>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>

#include "process_runner.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

TEST(ContactSheet, ScreenshotUnderXvfbShowsEveryFontAndPicture)
{
    const char* build_dir = std::getenv("KESTROVE_BUILD_DIR");
    ASSERT_NE(build_dir, nullptr);
    const fs::path shot = fs::path(build_dir) / "screenshots" / "contact-sheet.png";
    fs::create_directories(shot.parent_path());
    fs::remove(shot);

    const kestrove::testing::XvfbServer server("1600x1200x24");
    const auto sheet = kestrove::testing::run_process({KESTROVE_CONTACT_SHEET, shot.string()},
                                                      {{"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", server.display()}}, 90s);
    ASSERT_EQ(sheet.exit_status, 0) << sheet.out << sheet.err;

    QImage image(QString::fromStdString(shot.string()));
    ASSERT_FALSE(image.isNull()) << shot;
    EXPECT_EQ(image.size(), QSize(1560, 1180));
    // A blank or half-drawn window has few colours; the sheet has thousands.
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 3)
        for (int x = 0; x < image.width(); x += 3) colours.insert(image.pixel(x, y));
    EXPECT_GT(colours.size(), 2000);
}

}  // namespace

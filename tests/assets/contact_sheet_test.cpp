// The contact sheet: a real window under a private Xvfb with every font and
// picture, saved as build/screenshots/contact-sheet.png for a person to look at.
#include <QImage>
#include <QSaveFile>
#include <QSet>
#include <QString>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>

#include "process_runner.h"
#include "temp_dir.h"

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

    // Drawn where only this run writes: another run in this build tree puts
    // its own sheet in place meanwhile.
    const kestrove::testing::TempDir own;
    const fs::path drawn = own / "contact-sheet.png";
    const kestrove::testing::XvfbServer server("1600x1200x24");
    const auto sheet = kestrove::testing::run_process({KESTROVE_CONTACT_SHEET, drawn.string()},
                                                      {{"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", server.display()}}, 90s);
    ASSERT_EQ(sheet.exit_status, 0) << sheet.out << sheet.err;
    const std::string bytes = kestrove::testing::read_file(drawn);
    // Whole, under a name of its own beside it and then renamed, so that no
    // reader finds half a file.
    QSaveFile out(QString::fromStdString(shot.string()));
    ASSERT_TRUE(out.open(QIODevice::WriteOnly)) << shot << ": " << out.errorString().toStdString();
    out.write(bytes.data(), static_cast<qint64>(bytes.size()));
    EXPECT_TRUE(out.commit()) << shot << ": " << out.errorString().toStdString();

    const QImage image = QImage::fromData(QByteArrayView(bytes));
    ASSERT_FALSE(image.isNull()) << drawn;
    EXPECT_EQ(image.size(), QSize(1560, 1180));
    // A blank or half-drawn window has few colours; the sheet has thousands.
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 3)
        for (int x = 0; x < image.width(); x += 3) colours.insert(image.pixel(x, y));
    EXPECT_GT(colours.size(), 2000);
}

}  // namespace

// The contact sheet: a real window under Xvfb with every font and picture,
// saved as build/screenshots/contact-sheet.png for a person to look at.
#include <QDir>
#include <QImage>
#include <QProcess>
#include <QSet>
#include <gtest/gtest.h>

namespace {

TEST(ContactSheet, ScreenshotUnderXvfbShowsEveryFontAndPicture)
{
    const QString build_dir = qEnvironmentVariable("KESTROVE_BUILD_DIR");
    ASSERT_FALSE(build_dir.isEmpty());
    const QString shot = build_dir + "/screenshots/contact-sheet.png";
    ASSERT_TRUE(QDir().mkpath(build_dir + "/screenshots"));
    QFile::remove(shot);

    QProcess sheet;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "xcb");
    sheet.setProcessEnvironment(env);
    sheet.setProcessChannelMode(QProcess::MergedChannels);
    sheet.start("xvfb-run", {"-a", "-s", "-screen 0 1600x1200x24", KESTROVE_CONTACT_SHEET, shot});
    ASSERT_TRUE(sheet.waitForStarted(10000));
    ASSERT_TRUE(sheet.waitForFinished(90000)) << "contact sheet still running";
    EXPECT_EQ(sheet.exitCode(), 0) << sheet.readAll().toStdString();

    QImage image(shot);
    ASSERT_FALSE(image.isNull()) << shot.toStdString();
    EXPECT_EQ(image.size(), QSize(1560, 1180));
    // A blank or half-drawn window has few colours; the sheet has thousands.
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 3)
        for (int x = 0; x < image.width(); x += 3) colours.insert(image.pixel(x, y));
    EXPECT_GT(colours.size(), 2000);
}

}  // namespace

// The screenshot files of the e2e tests: every case writes its own, a second
// run of a case beside the first writes a folder of its own, and a second
// writer of one file fails instead of replacing it.
#include <gtest/gtest.h>

#include <QColor>
#include <QCoreApplication>
#include <QImage>
#include <QLockFile>
#include <filesystem>
#include <string>

#include "screenshot_file.h"
#include "temp_dir.h"

namespace kestrove {
namespace {

namespace fs = std::filesystem;
using testing::save_screenshot;

// A solid 8×8 picture, so its top-left pixel tells which call wrote a file.
QImage filled(Qt::GlobalColor colour)
{
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// Reads the saved file back from disk and takes pixel (0, 0), so a check covers what was written,
// not the picture in memory.
QColor colour_in(const fs::path& file) { return QImage(QString::fromStdString(file.string())).pixelColor(0, 0); }

class ScreenshotFiles : public ::testing::Test {
protected:
    testing::TempDir dir;
    // Taken from dir, which is declared first; save_screenshot's static map is keyed by
    // screenshots/case, so a test's counters restart at 1 only under a new folder path.
    std::filesystem::path screenshots = dir.path();
};

TEST_F(ScreenshotFiles, TwoCasesSavingOneNameWriteTwoFiles)
{
    const auto first = save_screenshot(screenshots, "Window.Default", "window-default", filled(Qt::red));
    // One shot name in two cases: each case's own folder keeps the files apart.
    const auto second = save_screenshot(screenshots, "Dialogs.Cancelled", "window-default", filled(Qt::blue));
    ASSERT_TRUE(first) << first.error();
    ASSERT_TRUE(second) << second.error();
    EXPECT_EQ(*first, screenshots / "Window.Default" / "1-window-default.png");
    EXPECT_EQ(*second, screenshots / "Dialogs.Cancelled" / "1-window-default.png");
    EXPECT_EQ(colour_in(*first), QColor(Qt::red));
    EXPECT_EQ(colour_in(*second), QColor(Qt::blue));
}

TEST_F(ScreenshotFiles, ACaseTakingOneShotTwiceKeepsBothInOrder)
{
    const auto first = save_screenshot(screenshots, "Cache.AsksFirst", "cache-confirmation", filled(Qt::red));
    const auto between = save_screenshot(screenshots, "Cache.AsksFirst", "window-default", filled(Qt::green));
    // The same name twice in one case: the counter makes the files 1, 2 and 3 and leaves the first
    // one as it was.
    const auto again = save_screenshot(screenshots, "Cache.AsksFirst", "cache-confirmation", filled(Qt::blue));
    ASSERT_TRUE(first && between && again);
    EXPECT_EQ(*again, screenshots / "Cache.AsksFirst" / "3-cache-confirmation.png");
    EXPECT_EQ(colour_in(*first), QColor(Qt::red));
    EXPECT_EQ(colour_in(*again), QColor(Qt::blue));
}

TEST_F(ScreenshotFiles, AShownPartHasTheWholeWindowBesideIt)
{
    const auto saved = save_screenshot(screenshots, "News.Demo", "news-panel", filled(Qt::red), filled(Qt::blue));
    ASSERT_TRUE(saved) << saved.error();
    EXPECT_EQ(colour_in(*saved), QColor(Qt::red));
    // The window picture takes the part's stem with -window after it.
    EXPECT_EQ(colour_in(screenshots / "News.Demo" / "1-news-panel-window.png"), QColor(Qt::blue));
}

TEST_F(ScreenshotFiles, TheCaseFolderHoldsOnlyItsLastRun)
{
    // A leftover file of this case and a file of another case: only the first goes at this case's
    // first shot.
    testing::write_file(screenshots / "Window.Busy" / "1-a-shot-since-renamed.png", "old");
    testing::write_file(screenshots / "Window.Default" / "1-window-default.png", "another case's");
    ASSERT_TRUE(save_screenshot(screenshots, "Window.Busy", "window-busy", filled(Qt::red)));
    EXPECT_FALSE(fs::exists(screenshots / "Window.Busy" / "1-a-shot-since-renamed.png"));
    EXPECT_EQ(testing::read_file(screenshots / "Window.Default" / "1-window-default.png"), "another case's");
}

TEST_F(ScreenshotFiles, AFileAnotherWriterPutThereIsLeftAndTheShotFails)
{
    ASSERT_TRUE(save_screenshot(screenshots, "Window.Busy", "window-default", filled(Qt::red)));
    // The first shot took number 1, so the next shot of this case will be number 2; writing it
    // beforehand plays another writer.
    const fs::path taken = screenshots / "Window.Busy" / "2-window-busy.png";
    testing::write_file(taken, "the other writer's");
    const auto saved = save_screenshot(screenshots, "Window.Busy", "window-busy", filled(Qt::blue));
    // The NewOnly open fails, and the error names the file that was there.
    ASSERT_FALSE(saved);
    EXPECT_NE(saved.error().find(taken.string()), std::string::npos) << saved.error();
    EXPECT_EQ(testing::read_file(taken), "the other writer's");
}

TEST_F(ScreenshotFiles, ASecondRunOfTheCaseBesideTheFirstWritesAFolderOfItsOwn)
{
    testing::write_file(screenshots / "Window.Busy" / "1-window-busy.png", "the first run's");
    // Holding the case's lock here plays a first run, so the save below finds it taken.
    QLockFile first_run(QString::fromStdString((screenshots / "Window.Busy.lock").string()));
    ASSERT_TRUE(first_run.tryLock(0));
    const auto saved = save_screenshot(screenshots, "Window.Busy", "window-busy", filled(Qt::red));
    ASSERT_TRUE(saved) << saved.error();
    const std::string own = "Window.Busy-" + std::to_string(QCoreApplication::applicationPid());
    // The shot goes to Window.Busy-PID, and the first run's folder keeps its file.
    EXPECT_EQ(*saved, screenshots / own / "1-window-busy.png");
    EXPECT_EQ(testing::read_file(screenshots / "Window.Busy" / "1-window-busy.png"), "the first run's");
}

TEST_F(ScreenshotFiles, TheCasesHolderRemovesTheFoldersOfEndedRunsOnly)
{
    // Process ids past the kernel's largest one have ended; process 1 has not.
    for (const char* folder : {"Window.Busy-2147483647", "Window.Busy-1", "Window.Busy-x", "Window.Busyish-2147483647"})
        testing::write_file(screenshots / folder / "1-window-busy.png", "a run's");
    // This save takes the lock, so it sweeps: 2147483647 has no /proc entry and goes; process 1 is
    // alive; x is not a number; Busyish is another case.
    ASSERT_TRUE(save_screenshot(screenshots, "Window.Busy", "window-busy", filled(Qt::red)));
    EXPECT_FALSE(fs::exists(screenshots / "Window.Busy-2147483647"));
    EXPECT_TRUE(fs::exists(screenshots / "Window.Busy-1"));
    EXPECT_TRUE(fs::exists(screenshots / "Window.Busy-x"));
    EXPECT_TRUE(fs::exists(screenshots / "Window.Busyish-2147483647"));
    EXPECT_TRUE(fs::exists(screenshots / "Window.Busy" / "1-window-busy.png"));
}

}  // namespace
}  // namespace kestrove

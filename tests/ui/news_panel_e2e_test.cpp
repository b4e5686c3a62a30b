// The real launcher under a private Xvfb against the demo services
// (scripts/demo-services.py): once their news and statistics have arrived,
// the news panel looks as its reviewed picture.
#include <gtest/gtest.h>

#include <QRect>
#include <chrono>
#include <filesystem>
#include <string>

#include "demo_services.h"
#include "launcher_under_x.h"

namespace kestrove {
namespace {

using namespace std::chrono_literals;
using testing::eventually;
namespace fs = std::filesystem;

class NewsPanelOnScreen : public testing::LauncherUnderX {
protected:
    fs::path state = root / "demo";
};

TEST_F(NewsPanelOnScreen, TheDemoNewsAndStatisticsLookAsReviewed)
{
    // The services write the launcher's config.json in place of the loopback one.
    testing::DemoServices services(state, bin);

    const auto launcher = launch(services.trusted());
    ASSERT_FALSE(window_id.empty());
    ASSERT_TRUE(eventually([&] {
        const std::string text = log_text();
        return text.find("Notícias atualizadas (3 item(ns)).") != std::string::npos &&
               text.find("Estatísticas do condado atualizadas.") != std::string::npos;
    })) << log_text();
    pointer_away();
    // The right panel: x 434, y 58 + 22, 524 × 600.
    ASSERT_NO_FATAL_FAILURE(expect_screenshot("news-panel-demo", {}, QRect(434, 80, 524, 600)));
    launcher->kill();
}

}  // namespace
}  // namespace kestrove

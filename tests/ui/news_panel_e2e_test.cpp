// The real launcher under a private Xvfb against the demo services
// (scripts/demo-services.py): once their news and statistics have arrived,
// the news panel looks as its reviewed picture.
#include <gtest/gtest.h>

#include <QRect>
#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>

#include "launcher_under_x.h"

namespace kestrove {
namespace {

using namespace std::chrono_literals;
using testing::ChildProcess;
using testing::env_or_fail;
using testing::eventually;
using testing::read_file;
namespace fs = std::filesystem;

// The value after "NAME " on a line of the demo services' ready file.
std::string ready_value(const fs::path& ready, const std::string& name)
{
    std::istringstream in(read_file(ready));
    for (std::string line; std::getline(in, line);)
        if (line.rfind(name + " ", 0) == 0) return line.substr(name.size() + 1);
    return {};
}

class NewsPanelOnScreen : public testing::LauncherUnderX {
protected:
    fs::path state = root / "demo";
};

TEST_F(NewsPanelOnScreen, TheDemoNewsAndStatisticsLookAsReviewed)
{
    // The services write the launcher's config.json in place of the loopback one.
    ChildProcess services({"/usr/bin/python3", env_or_fail("KESTROVE_SOURCE_DIR") + "/scripts/demo-services.py",
                           "--state", state.string(), "--launcher-dir", bin.string()});
    ASSERT_TRUE(eventually([&] { return fs::exists(state / "ready"); }, 30s)) << "the demo services did not start";
    const std::string ca = ready_value(state / "ready", "ca");
    ASSERT_FALSE(ca.empty());

    const auto launcher = launch({{"SSL_CERT_FILE", ca}, {"CURL_CA_BUNDLE", ca}});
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
    services.kill();
}

}  // namespace
}  // namespace kestrove

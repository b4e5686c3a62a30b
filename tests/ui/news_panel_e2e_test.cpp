// The real launcher under a private Xvfb against the demo services
// (scripts/demo-services.py): once their news and statistics have arrived,
// the news panel looks as its reviewed picture.
#include <gtest/gtest.h>

#include <QImage>
#include <QRect>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "process_runner.h"
#include "screenshot_compare.h"
#include "temp_dir.h"

namespace kestrove {
namespace {

using namespace std::chrono_literals;
using testing::ChildProcess;
using testing::eventually;
using testing::read_file;
using testing::run_process;
namespace fs = std::filesystem;

std::string env_or_fail(const char* name)
{
    const char* value = std::getenv(name);
    if (value == nullptr) throw std::runtime_error(std::string(name) + " is not set");
    return value;
}

// The value after "NAME " on a line of the demo services' ready file.
std::string ready_value(const fs::path& ready, const std::string& name)
{
    std::istringstream in(read_file(ready));
    for (std::string line; std::getline(in, line);)
        if (line.rfind(name + " ", 0) == 0) return line.substr(name.size() + 1);
    return {};
}

class NewsPanelOnScreen : public ::testing::Test {
protected:
    NewsPanelOnScreen()
    {
        for (const fs::path& folder : {bin, state, local, temp}) fs::create_directories(folder);
        fs::permissions(temp, fs::perms::owner_all);
        fs::copy_file(fs::path(env_or_fail("KESTROVE_BUILD_DIR")) / "kestrove-launcher", bin / "kestrove-launcher");
    }

    std::string x_tool(std::vector<std::string> argv)
    {
        const auto result = run_process(std::move(argv), {{"DISPLAY", x.display()}}, 20s);
        EXPECT_EQ(result.exit_status, 0) << result.err;
        return result.out;
    }

    // The window's picture, grabbed from the screen at the window's place.
    QImage grab(const std::string& window_id)
    {
        std::map<std::string, int> geometry;
        std::istringstream in(x_tool({"xdotool", "getwindowgeometry", "--shell", window_id}));
        for (std::string line; std::getline(in, line);)
            if (const auto eq = line.find('='); eq != std::string::npos)
                geometry[line.substr(0, eq)] = std::atoi(line.c_str() + eq + 1);
        const fs::path shot = root / "grab.png";
        x_tool({"import", "-window", "root", "-crop",
                "980x760+" + std::to_string(geometry["X"]) + "+" + std::to_string(geometry["Y"]), "+repage",
                shot.string()});
        return QImage(QString::fromStdString(shot.string()));
    }

    testing::TempDir root;
    fs::path bin = root / "bin";
    fs::path state = root / "demo";
    fs::path local = root / "local";
    fs::path temp = root / "tmp";
    fs::path log = local / "KestroveLauncher" / "logs" / "launcher.log";
    testing::XvfbServer x;
};

TEST_F(NewsPanelOnScreen, TheDemoNewsAndStatisticsLookAsReviewed)
{
    ChildProcess services({"/usr/bin/python3", env_or_fail("KESTROVE_SOURCE_DIR") + "/scripts/demo-services.py",
                           "--state", state.string(), "--launcher-dir", bin.string()});
    ASSERT_TRUE(eventually([&] { return fs::exists(state / "ready"); }, 30s)) << "the demo services did not start";
    const std::string ca = ready_value(state / "ready", "ca");
    ASSERT_FALSE(ca.empty());

    ChildProcess launcher({(bin / "kestrove-launcher").string()},
                          {{"HOME", (root / "home").string()},
                           {"LOCALAPPDATA", local.string()},
                           {"APPDATA", (root / "roaming").string()},
                           {"PROGRAMFILES", (root / "programs").string()},
                           {"PROGRAMFILES(X86)", (root / "programs-x86").string()},
                           {"TMPDIR", temp.string()},
                           {"USERNAME", "joão"},
                           {"KESTROVE_REGISTRY_FILE", std::nullopt},
                           {"XDG_RUNTIME_DIR", root.path().string()},
                           {"SSL_CERT_FILE", ca},
                           {"CURL_CA_BUNDLE", ca},
                           {"http_proxy", std::nullopt},
                           {"https_proxy", std::nullopt},
                           {"all_proxy", std::nullopt},
                           {"HTTP_PROXY", std::nullopt},
                           {"HTTPS_PROXY", std::nullopt},
                           {"ALL_PROXY", std::nullopt},
                           {"QT_QPA_PLATFORM", "xcb"},
                           {"DISPLAY", x.display()}});
    std::string window_id = x_tool({"xdotool", "search", "--sync", "--onlyvisible", "--name", "^Kestrove Launcher$"});
    window_id.erase(window_id.find_first_of('\n'));
    ASSERT_FALSE(window_id.empty());
    ASSERT_TRUE(eventually([&] {
        const std::string text = fs::exists(log) ? read_file(log) : "";
        return text.find("Notícias atualizadas (3 item(ns)).") != std::string::npos &&
               text.find("Estatísticas do condado atualizadas.") != std::string::npos;
    })) << (fs::exists(log) ? read_file(log) : "no log");
    // The pointer rests outside the window, so nothing shows a hover colour.
    x_tool({"xdotool", "mousemove", "--sync", "1270", "890"});

    // Once two grabs in a row are the same picture the window stands still.
    QImage previous;
    QImage current;
    ASSERT_TRUE(eventually(
        [&] {
            current = grab(window_id);
            const bool same = testing::drawn(current) && current == previous;
            previous = current;
            return same;
        },
        20s))
        << "the window never stood still";
    // The right panel: x 434, y 58 + 22, 524 × 600.
    testing::expect_like_reviewed(current.copy(QRect(434, 80, 524, 600)), "news-panel-demo", 0.004);
    current.save(QString::fromStdString((fs::path(env_or_fail("KESTROVE_BUILD_DIR")) / "screenshots" /
                                         "news-panel-demo-window.png")
                                            .string()));
    launcher.kill();
    services.kill();
}

}  // namespace
}  // namespace kestrove

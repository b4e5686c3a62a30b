// The real launcher under a private Xvfb, clicked as a player clicks it:
// each control fires its callback (a fake RedM and a fake xdg-open record
// what they are given), the header drags the window, and screenshots of the
// default and the busy window match their reviewed pictures.
#include <gtest/gtest.h>

#include <QImage>
#include <QSet>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "loopback_config.h"
#include "net_environment.h"
#include "process_runner.h"
#include "temp_dir.h"
#include "test_certificates.h"
#include "test_server.h"
#include "window_probe.h"

namespace kestrove {
namespace {

using namespace std::chrono_literals;
using testing::ChildProcess;
using testing::eventually;
using testing::read_file;
using testing::run_process;
using testing::write_file;
namespace fs = std::filesystem;

std::string env_or_fail(const char* name)
{
    const char* value = std::getenv(name);
    if (value == nullptr) throw std::runtime_error(std::string(name) + " is not set");
    return value;
}

std::vector<std::string> lines_of(const fs::path& file)
{
    std::error_code missing;
    if (!fs::exists(file, missing)) return {};
    std::vector<std::string> lines;
    std::istringstream in(read_file(file));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

void write_program(const fs::path& path, const std::string& script)
{
    write_file(path, script);
    fs::permissions(path, fs::perms::owner_all);
}

// How far apart two screenshots are: the share of pixels whose colour
// differs by more than a rendering hair in any channel.
double differing_share(const QImage& a, const QImage& b)
{
    if (a.size() != b.size()) return 1;
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    long differing = 0;
    for (int row = 0; row < x.height(); ++row) {
        const auto* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
        const auto* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
        for (int column = 0; column < x.width(); ++column) {
            const int d = std::max({std::abs(qRed(p[column]) - qRed(q[column])),
                                    std::abs(qGreen(p[column]) - qGreen(q[column])),
                                    std::abs(qBlue(p[column]) - qBlue(q[column]))});
            if (d > 24) ++differing;
        }
    }
    return double(differing) / (double(x.width()) * x.height());
}

// A frame the window has drawn: its pictures and texts give it thousands of
// colours, the black of a window not yet drawn one.
bool drawn(const QImage& image)
{
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 4)
        for (int x = 0; x < image.width(); x += 4) colours.insert(image.pixel(x, y));
    return colours.size() > 500;
}

class LauncherWindow : public ::testing::Test {
protected:
    LauncherWindow()
    {
        for (const fs::path& folder : {bin, fake_bin, local / "KestroveLauncher", programs / "TeamSpeak 3 Client", temp})
            fs::create_directories(folder);
        fs::permissions(temp, fs::perms::owner_all);
        fs::copy_file(fs::path(env_or_fail("KESTROVE_BUILD_DIR")) / "kestrove-launcher", bin / "kestrove-launcher");
        net.trust(certificates.ca_file());
        // The packages never arrive: the voice-chat install stays busy while the test looks.
        server.route("/sc.ts3_plugin", testing::Response{.hang = true});
        const std::string stalled = server.url("/sc.ts3_plugin");
        write_file(bin / "config.json", testing::loopback_config(stalled, stalled));
        // RedM where the player once pointed the launcher, and a TeamSpeak 3 client.
        write_program(fake_bin / "RedM.exe", "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"" + (root / "redm-args").string() + "\"\n");
        write_file(local / "KestroveLauncher" / "redm_path.txt", (fake_bin / "RedM.exe").string());
        write_file(programs / "TeamSpeak 3 Client" / "ts3client_win64.exe", "");
        write_program(fake_bin / "xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$1\" >> \"" + (root / "opened").string() + "\"\n");
    }

    std::map<std::string, std::optional<std::string>> environment() const
    {
        return {{"HOME", (root / "home").string()},
                {"LOCALAPPDATA", local.string()},
                {"APPDATA", (root / "roaming").string()},
                {"PROGRAMFILES", programs.string()},
                {"PROGRAMFILES(X86)", (root / "programs-x86").string()},
                {"TMPDIR", temp.string()},
                {"USERNAME", "joão"},
                {"COMPUTERNAME", "MAQUINA"},
                {"KESTROVE_REGISTRY_FILE", std::nullopt},
                {"XDG_RUNTIME_DIR", root.path().string()},
                {"PATH", fake_bin.string() + ":" + env_or_fail("PATH")},
                {"QT_QPA_PLATFORM", "xcb"},
                {"DISPLAY", x.display()}};
    }

    std::string x_tool(std::vector<std::string> argv)
    {
        const auto result = run_process(std::move(argv), {{"DISPLAY", x.display()}}, 20s);
        EXPECT_EQ(result.exit_status, 0) << result.err;
        return result.out;
    }

    QPoint window_position()
    {
        std::map<std::string, int> geometry;
        std::istringstream in(x_tool({"xdotool", "getwindowgeometry", "--shell", window_id}));
        for (std::string line; std::getline(in, line);)
            if (const auto eq = line.find('='); eq != std::string::npos)
                geometry[line.substr(0, eq)] = std::atoi(line.c_str() + eq + 1);
        return {geometry["X"], geometry["Y"]};
    }

    void click(QPointF at)
    {
        x_tool({"xdotool", "mousemove", "--window", window_id, "--sync", std::to_string(int(at.x())),
                std::to_string(int(at.y())), "click", "1"});
    }

    // Parks the pointer outside the window, so no control shows its hover colours.
    void pointer_away() { x_tool({"xdotool", "mousemove", "--sync", "1270", "890"}); }

    QImage grab()
    {
        const QPoint at = window_position();
        const fs::path shot = root / "grab.png";
        x_tool({"import", "-window", "root", "-crop", "980x760+" + std::to_string(at.x()) + "+" + std::to_string(at.y()),
                "+repage", shot.string()});
        return QImage(QString::fromStdString(shot.string()));
    }

    // The window once it is drawn and two grabs in a row are the same
    // picture, saved for a person to look at and compared with the reviewed one.
    void expect_screenshot(const std::string& name)
    {
        QImage previous;
        QImage current;
        ASSERT_TRUE(eventually(
            [&] {
                current = grab();
                const bool same = drawn(current) && current == previous;
                previous = current;
                return same;
            },
            15s))
            << "the window never stood still";
        const fs::path saved = fs::path(env_or_fail("KESTROVE_BUILD_DIR")) / "screenshots" / (name + ".png");
        fs::create_directories(saved.parent_path());
        ASSERT_TRUE(current.save(QString::fromStdString(saved.string())));
        const fs::path reference = fs::path(env_or_fail("KESTROVE_SOURCE_DIR")) / "tests/ui/reference" / (name + ".png");
        const QImage expected(QString::fromStdString(reference.string()));
        ASSERT_FALSE(expected.isNull()) << "no reviewed picture " << reference << "; look at " << saved
                                        << " and, when it is right, copy it there";
        EXPECT_LT(differing_share(current, expected), 0.004)
            << saved << " differs from the reviewed " << reference;
    }

    testing::TempDir root;
    fs::path bin = root / "bin";
    fs::path fake_bin = root / "fake-bin";
    fs::path local = root / "local";
    fs::path programs = root / "programs";
    fs::path temp = root / "tmp";
    fs::path log = local / "KestroveLauncher" / "logs" / "launcher.log";
    testing::NetEnvironment net;
    testing::TestCertificates certificates;
    testing::TestServer server = testing::TestServer::https(certificates.loopback());
    testing::XvfbServer x;
    std::string window_id;
};

TEST_F(LauncherWindow, EveryControlFiresItsCallbackAndTheWindowLooksAsReviewed)
{
    // Where the controls are, from the item tree of the same window offscreen.
    std::map<std::string, QPointF> at;
    {
        testing::LiveWindow offscreen;
        for (const char* name : {"play_button", "voice_button", "teamspeak_button", "dash_button", "site_button",
                                 "minimize_box", "close_box"})
            at[name] = testing::centre_of(offscreen.item(name));
    }

    const fs::path ready = root / "watch-ready";
    ChildProcess watcher({"/usr/bin/python3", env_or_fail("KESTROVE_SOURCE_DIR") + "/tests/ui/x11_iconify_watch.py",
                          ready.string(), "60"},
                         {{"DISPLAY", x.display()}});
    ASSERT_TRUE(eventually([&] { return fs::exists(ready); }));

    ChildProcess launcher({(bin / "kestrove-launcher").string()}, environment());
    window_id = x_tool({"xdotool", "search", "--sync", "--onlyvisible", "--name", "^Kestrove Launcher$"});
    window_id.erase(window_id.find_first_of('\n'));
    ASSERT_FALSE(window_id.empty());
    // The start-up jobs have all answered: the badge and the footer say so.
    ASSERT_TRUE(eventually([&] {
        const std::string text = fs::exists(log) ? read_file(log) : "";
        return text.find("Status do servidor indisponível") != std::string::npos &&
               text.find("Notícias indisponíveis") != std::string::npos &&
               text.find("Estatísticas indisponíveis") != std::string::npos;
    })) << (fs::exists(log) ? read_file(log) : "no log");
    pointer_away();
    ASSERT_NO_FATAL_FAILURE(expect_screenshot("window-default"));

    // A drag of the header moves the window by the pointer's distance.
    const QPoint from = window_position();
    x_tool({"xdotool", "mousemove", "--sync", std::to_string(from.x() + 300), std::to_string(from.y() + 30),
            "mousedown", "1", "mousemove", "--sync", std::to_string(from.x() + 400), std::to_string(from.y() + 80),
            "mouseup", "1"});
    EXPECT_TRUE(eventually([&] { return window_position() == from + QPoint(100, 50); }, 5s))
        << "window at " << window_position().x() << "," << window_position().y();

    const fs::path opened = root / "opened";
    click(at["dash_button"]);
    click(at["site_button"]);
    click(at["teamspeak_button"]);
    const std::vector<std::string> links{"https://127.0.0.1:9/dash", "https://127.0.0.1:9/",
                                         "ts3server://127.0.0.1?nickname=MAQUINA"};
    EXPECT_TRUE(eventually([&] { return lines_of(opened).size() >= 3; }));
    EXPECT_EQ(lines_of(opened), links);

    click(at["play_button"]);
    EXPECT_TRUE(eventually([&] { return lines_of(root / "redm-args").size() == 2; }));
    EXPECT_EQ(lines_of(root / "redm-args"), (std::vector<std::string>{"+connect", "127.0.0.1:9"}));

    // The voice-chat install: busy until its download answers, which it never does here.
    click(at["voice_button"]);
    ASSERT_TRUE(eventually([&] { return server.requests().size() == 1; }));
    pointer_away();
    ASSERT_NO_FATAL_FAILURE(expect_screenshot("window-busy"));
    // While busy the voice-chat button fires nothing; the dashboard still does,
    // and since clicks are handled in order, the first one was ignored.
    click(at["voice_button"]);
    click(at["dash_button"]);
    EXPECT_TRUE(eventually([&] { return lines_of(opened).size() == 4; }));
    EXPECT_EQ(server.requests().size(), 1u);

    click(at["minimize_box"]);
    const auto watched = watcher.wait(20s);
    EXPECT_EQ(watched.exit_status, 0) << watched.err;
    EXPECT_NE(watched.out.find("iconify "), std::string::npos);

    click(at["close_box"]);
    const auto ended = launcher.wait(20s);
    EXPECT_EQ(ended.exit_status, 0) << ended.err;
    const std::string text = read_file(log);
    EXPECT_EQ(text.substr(text.size() - 21), " Launcher encerrado.\n");
}

}  // namespace
}  // namespace kestrove

// A copy of the real launcher for tests under a private Xvfb, clicked and
// typed into as a player does (xdotool), its screenshots compared with
// reviewed pictures. The copy runs with a loopback-only config.json, a private
// home and app folder, a TeamSpeak 3 client, a RedM where the player once
// pointed the launcher, a fake xdg-open that records what it opens, and
// package downloads that never answer (so the voice-chat install stays busy).
#pragma once

#include <QImage>
#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <chrono>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "net_environment.h"
#include "process_runner.h"
#include "temp_dir.h"
#include "test_certificates.h"
#include "test_server.h"

namespace kestrove::testing {

class LiveWindow;

std::string env_or_fail(const char* name);
// How often `part` stands in `text`.
std::size_t count_of(const std::string& text, const std::string& part);
// The file's lines; none when it does not exist.
std::vector<std::string> lines_of(const std::filesystem::path& file);
// A script file the owner may run.
void write_program(const std::filesystem::path& path, const std::string& script);

// The share of pixels (of `region`, the whole picture when empty) whose
// colour differs by more than a rendering hair in any channel.
double differing_share(const QImage& a, const QImage& b, QRect region = {});
// A frame the window has drawn: its pictures and texts give it thousands of
// colours, the black of a window not yet drawn one.
bool drawn(const QImage& image);

// Places of controls in window coordinates, by objectName, read from the
// same window offscreen in the same state (`state` sets its properties):
// the part of each that is in view.
using Places = std::map<std::string, QRectF>;
Places places_in(const std::function<void(LiveWindow&)>& state, const std::vector<std::string>& names);
// A place as the window's pixels.
inline QRect pixels(const QRectF& place) { return place.toAlignedRect(); }

// A launcher that the update script started: no child of the test's own,
// but adopted once the script has gone (the fixture makes the test the
// reaper of everything it starts), so its end and its status are seen here.
// Told apart from a later process with the same id by its executable; ended
// when the test ends first.
class AdoptedLauncher {
public:
    AdoptedLauncher(int pid, std::filesystem::path executable) : pid_(pid), executable_(std::move(executable)) {}
    ~AdoptedLauncher();
    AdoptedLauncher(const AdoptedLauncher&) = delete;
    AdoptedLauncher& operator=(const AdoptedLauncher&) = delete;

    int pid() const { return pid_; }
    bool running() const;
    // Its exit status once it has ended; -1 when it was killed at the time-out.
    int wait(std::chrono::milliseconds timeout);

private:
    int pid_;
    std::filesystem::path executable_;
    std::optional<int> status_;
};

class LauncherUnderX : public ::testing::Test {
protected:
    LauncherUnderX();
    ~LauncherUnderX() override;

    std::map<std::string, std::optional<std::string>> environment() const;
    // Starts the copy, with `changes` to its environment, and waits for its window.
    std::unique_ptr<ChildProcess> launch(const std::map<std::string, std::optional<std::string>>& changes = {});
    // Waits for a visible launcher window of a process other than
    // `except_pid` and makes it the one clicked; its process id, 0 when none came.
    int find_window(int except_pid = 0);
    // The start-up jobs have all answered: the badge and the footer say so.
    bool jobs_answered() const;
    std::string log_text() const;
    // Offers `version` through the copy's version manifest, served over loopback
    // HTTPS for a build whose bytes are `new_build`.
    void serve_update(const std::string& version, const std::string& new_build);
    // Serves the news feed `feed` (JSON) to the copy over loopback HTTPS.
    void serve_news(const std::string& feed);

    std::string x_tool(std::vector<std::string> argv);
    QPoint window_position();
    void click(QPointF at);
    void click_on(const Places& places, const std::string& name) { click(places.at(name).center()); }
    // Presses the button at `at` (window pixels), moves the pointer by `by` and lets go.
    void drag(QPointF at, QPoint by);
    // Turns the mouse wheel at `at` by `turns` notches, towards the end when positive.
    void wheel(QPointF at, int turns);
    // Types text as key presses into the window that has the focus.
    void type(const std::string& text);
    void key(const std::string& keys);
    // Parks the pointer outside the window, so no control shows its hover colours.
    void pointer_away();
    QImage grab();
    // The window once it is drawn and two grabs in a row are the same
    // picture, saved as build/screenshots/CASE/N-NAME.png for a person to look
    // at (screenshot_file.h) and compared with the reviewed
    // tests/ui/reference/NAME.png; the `close` parts (window pixels) must match
    // more closely than the whole (a text that tells two states apart is a
    // small share of the window). With a `shown` part only that part is the
    // picture, and the whole window is saved beside it as N-NAME-window.png.
    void expect_screenshot(const std::string& name, const std::vector<QRect>& close = {}, QRect shown = {});

    TempDir root;
    std::filesystem::path bin = root / "bin";
    std::filesystem::path fake_bin = root / "fake-bin";
    std::filesystem::path local = root / "local";
    std::filesystem::path app = local / "KestroveLauncher";
    std::filesystem::path programs = root / "programs";
    std::filesystem::path temp = root / "tmp";
    std::filesystem::path log = app / "logs" / "launcher.log";
    std::filesystem::path opened = root / "opened";
    std::filesystem::path redm_args = root / "redm-args";
    NetEnvironment net;
    TestCertificates certificates;
    TestServer server = TestServer::https(certificates.loopback());
    XvfbServer x;
    std::string window_id;

private:
    // Points the copy's config.json at the loopback server for the document at `path`.
    void point_config_at(const std::string& path);
};

}  // namespace kestrove::testing

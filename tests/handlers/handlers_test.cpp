/*
 * Tests the window and page handlers: moving and minimizing through a WindowSurface that records
 * into shared state, ending the event loop, building the voice chat server link, opening
 * configured pages through an xdg-open script put first on PATH, and starting the voice chat
 * install worker. Handlers that take a WeakWindow are each checked to do nothing once the window
 * is destroyed. The page script writes its argument to a temporary file and renames it, so
 * opened() never reads a partial value, and it deletes the record after reading so each check
 * waits for a new open.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>
#include <string>

#include "fake_event_loop.h"
#include "game_fixture.h"
#include "handlers/handlers.h"
#include "log/log.h"
#include "proc_stat.h"
#include "process_runner.h"
#include "records/config.h"
#include "spawned_program.h"

namespace kestrove {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::TestWindow;
using testing::touch;
using testing::eventually;

// What the native window was asked to do; outlives the window.
struct SurfaceState {
    // Starts at 1.0 so a drag passes through unscaled unless a row sets another factor.
    double scale = 1.0;
    WindowPosition position;
    bool minimized = false;
};

// Records every call into the shared SurfaceState; scale_factor and position read back whatever
// the test stored.
class FakeSurface final : public WindowSurface {
public:
    explicit FakeSurface(std::shared_ptr<SurfaceState> state) : state_(std::move(state)) {}
    double scale_factor() const override { return state_->scale; }
    WindowPosition position() const override { return state_->position; }
    void set_position(WindowPosition position) override { state_->position = position; }
    void minimize() override { state_->minimized = true; }

private:
    std::shared_ptr<SurfaceState> state_;
};

struct SurfacedWindow {
    // Declared before window, because window's initializer hands state to the surface and members
    // are built in declaration order.
    std::shared_ptr<SurfaceState> state = std::make_shared<SurfaceState>();
    std::shared_ptr<MainWindow> window = std::make_shared<MainWindow>(std::make_unique<FakeSurface>(state));
    // Declared after window so it is made from the already-built window; resetting window then
    // leaves it expired.
    WeakWindow weak{window};
};

struct MoveCase {
    double scale;
    WindowPosition from;
    float dx, dy;
    WindowPosition to;
};

TEST(WindowMove, ScalesTheDragAndTruncatesTowardZero)
{
    constexpr int max = std::numeric_limits<int>::max();
    constexpr int min = std::numeric_limits<int>::min();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Each axis moves by drag times scale, truncated toward zero before being added, with NaN
    // taken as 0 and results clamped to int. For example, 3.7 times 2.0 is 7.4, which truncates to
    // 7, so -10 becomes -3 and not the -2 that truncating the sum would give; -0.9 truncates to 0;
    // 1e10 and infinity clamp to max.
    const MoveCase cases[] = {
        {1.5, {100, 200}, 10, 10, {115, 215}},
        {1.25, {0, 0}, 1, -1, {1, -1}},
        {1.0, {5, 5}, -0.9f, 0.9f, {5, 5}},
        {2.0, {-10, -10}, -2.6f, 3.7f, {-15, -3}},
        {1.0, {7, 8}, nan, 4, {7, 12}},
        {1.0, {0, 0}, 1e10f, -1e10f, {max, min}},
        {1.0, {max - 1, min + 1}, 10, -10, {max, min}},
        {1.0, {1, 2}, std::numeric_limits<float>::infinity(), 0, {max, 2}},
    };
    for (const auto& c : cases) {
        // Labels each row by dx and scale, the values that tell the rows apart when a check fails.
        SCOPED_TRACE(::testing::PrintToString(c.dx) + " x " + ::testing::PrintToString(c.scale));
        SurfacedWindow w;
        w.state->scale = c.scale;
        w.state->position = c.from;
        on_move_window(w.weak, c.dx, c.dy);
        EXPECT_EQ(w.state->position, c.to);
    }
}

TEST(WindowButtons, MinimizeAsksTheWindowSystem)
{
    SurfacedWindow w;
    on_minimize_window(w.weak);
    EXPECT_TRUE(w.state->minimized);
}

TEST(WindowButtons, MoveAndMinimizeDoNothingOnceTheWindowIsGone)
{
    SurfacedWindow w;
    const auto state = w.state;
    state->position = {3, 4};
    // The window is destroyed before the calls, and the state set just above must come through
    // unchanged.
    w.window.reset();
    on_move_window(w.weak, 10, 10);
    on_minimize_window(w.weak);
    EXPECT_EQ(state->position, (WindowPosition{3, 4}));
    EXPECT_FALSE(state->minimized);
}

// "Launcher encerrado." is main's line once the loop has ended; the
// handler itself neither logs nor posts anything.
TEST(WindowButtons, CloseEndsTheEventLoopWithoutAWord)
{
    testing::TempDir dir;
    init_log(dir.path());
    on_close();  // no event loop yet: there is nothing to end
    testing::EventLoopGuard guard;
    auto loop = testing::FakeEventLoop::install();
    EXPECT_FALSE(loop->quit_requested());
    on_close();
    EXPECT_TRUE(loop->quit_requested());
    // No task was posted to the loop: ending it is the handler's only effect.
    EXPECT_EQ(loop->pending(), 0u);
    EXPECT_EQ(read_file(dir / "logs" / "launcher.log"), "");
}

TEST(TeamspeakLink, PercentEncodesTheNicknameOnly)
{
    struct Case {
        const char* nickname;
        const char* link;
    };
    // Unreserved characters (letters, digits, - _ . ~) pass unchanged; space, &, #, ?, /, = and +
    // become %XX, a literal % becomes %25, non-ASCII is encoded byte by byte from UTF-8, and an
    // empty nickname leaves "nickname=" bare. The host and port are never encoded.
    const Case cases[] = {
        {"Jogador", "ts3server://ts.kestrove.example:9987?nickname=Jogador"},
        {"DESKTOP-AB12_x.y~z", "ts3server://ts.kestrove.example:9987?nickname=DESKTOP-AB12_x.y~z"},
        {"MEU PC & CIA", "ts3server://ts.kestrove.example:9987?nickname=MEU%20PC%20%26%20CIA"},
        {"a#b?c/d=e+f%", "ts3server://ts.kestrove.example:9987?nickname=a%23b%3Fc%2Fd%3De%2Bf%25"},
        {"JOÃO", "ts3server://ts.kestrove.example:9987?nickname=JO%C3%83O"},
        {"", "ts3server://ts.kestrove.example:9987?nickname="},
    };
    for (const auto& c : cases) EXPECT_EQ(teamspeak_link("ts.kestrove.example:9987", c.nickname), c.link);
}

// A stand-in for xdg-open first on PATH: records what it was asked to open.
class ShellPages : public testing::RedmMachine {
public:
    // Everything the handlers might search lies under the root: the script's bin folder comes
    // first on PATH, and both program folder variables point inside the test tree.
    ShellPages()
    {
        // The script writes $1 to a .tmp file and then renames it, so the record only appears once
        // it is complete.
        testing::write_script(root() / "bin" / "xdg-open",
                              "printf '%s' \"$1\" > '" + record().string() + ".tmp'\nmv '" + record().string() +
                                  ".tmp' '" + record().string() + "'\n");
        const auto path = std::getenv("PATH");
        // Falls back to /usr/bin:/bin when PATH is unset, so the script can still run mv.
        env_.set("PATH", (root() / "bin").string() + ":" + (path ? path : "/usr/bin:/bin"));
        env_.set("PROGRAMFILES", (root() / "Program Files").string());
        env_.set("PROGRAMFILES(X86)", (root() / "Program Files (x86)").string());
    }

    fs::path record() const { return root() / "opened.txt"; }

    // Waits for the record, returns its text and deletes it, so the next call waits for a fresh
    // open; returns nullopt if nothing appears.
    std::optional<std::string> opened()
    {
        if (!eventually([&] { return fs::exists(record()); })) return std::nullopt;
        std::string target = read_file(record());
        fs::remove(record());
        return target;
    }

    // Registers the client through the uninstall key's InstallLocation, pointing at a folder that
    // holds the client executable.
    void install_teamspeak()
    {
        const fs::path folder = root() / "TS3";
        touch(folder / "ts3client_win64.exe");
        set_registry({{"HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\TeamSpeak 3 Client",
                       "InstallLocation", folder.string()},
                      {"HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\TeamSpeak 3 Client",
                       "DisplayVersion", "3.6.2"}});
    }

    static SharedConfig config()
    {
        LauncherConfig settings;
        settings.siteUrl = "https://kestrove.example/";
        // The query holds & and =, so an exact match shows the page is passed on unchanged.
        settings.dashUrl = "https://dash.kestrove.example/personagens?aba=1&x=2";
        settings.teamSpeakHost = "ts.kestrove.example";
        return std::make_shared<const LauncherConfig>(settings);
    }
};

TEST_F(ShellPages, OpenTheConfiguredPagesAndRedmsSiteUnchanged)
{
    on_open_site(config());
    EXPECT_EQ(opened(), "https://kestrove.example/");
    on_open_dash(config());
    EXPECT_EQ(opened(), "https://dash.kestrove.example/personagens?aba=1&x=2");
    on_open_redm_download();
    // The download page comes from redm_site_url, not from the config.
    EXPECT_EQ(opened(), std::string(redm_site_url));
}

TEST_F(ShellPages, TeamspeakWithoutTheClientOnlyAsksForTheInstall)
{
    open_log();
    TestWindow window;
    on_open_teamspeak(window.weak, config());
    EXPECT_EQ(window->status_text(), "Instale o chat de voz primeiro.");
    // What it opened would be a child of this process from before the call
    // returned, and once that has ended its record would be there.
    ASSERT_TRUE(eventually([] { return testing::children_ended(::getpid()); }));
    EXPECT_FALSE(fs::exists(record()));
    // A missing client is reported only in the status; nothing about the client is logged.
    EXPECT_EQ(log_text().find("TeamSpeak"), std::string::npos);
}

TEST_F(ShellPages, TeamspeakOpensTheServerLinkWithTheComputerName)
{
    open_log();
    install_teamspeak();
    struct Case {
        std::optional<const char*> computer_name;
        const char* link;
    };
    // With COMPUTERNAME unset the nickname falls back to "Jogador", while an empty value gives an
    // empty nickname. The config's host has no port, so no port appears in the link.
    const Case cases[] = {
        {std::nullopt, "ts3server://ts.kestrove.example?nickname=Jogador"},
        {"MEU PC & CIA", "ts3server://ts.kestrove.example?nickname=MEU%20PC%20%26%20CIA"},
        {"", "ts3server://ts.kestrove.example?nickname="},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.link);
        if (c.computer_name)
            env_.set("COMPUTERNAME", *c.computer_name);
        else
            env_.unset("COMPUTERNAME");
        TestWindow window;
        on_open_teamspeak(window.weak, config());
        EXPECT_EQ(opened(), c.link);
        EXPECT_EQ(window->status_text(), "Abrindo TeamSpeak...");
        // The log line carries the whole link and ends right after it.
        EXPECT_NE(log_text().find(std::string(" Abrindo TeamSpeak: ") + c.link + "\n"), std::string::npos);
    }
}

TEST(VoiceChatInstall, ShowsTheProgressBarBeforeTheWorkerRuns)
{
    TestWindow window;
    std::function<void()> body;
    // The starter runs inside the handler, and busy and the progress bar must already be set when
    // it does; it keeps the body without running it, so the worker never starts.
    on_install_voice_chat(window.weak, std::make_shared<const LauncherConfig>(),
                          [&](std::function<void()> started) -> std::expected<void, std::string> {
                              EXPECT_TRUE(window->busy());
                              EXPECT_TRUE(window->progress_visible());
                              body = std::move(started);
                              return {};
                          });
    // The handler passed a non-empty body to the starter.
    EXPECT_TRUE(static_cast<bool>(body));
    EXPECT_TRUE(window->busy());
    EXPECT_TRUE(window->progress_visible());
    EXPECT_EQ(window->status_text(), "Preparando instalação do chat de voz...");
}

TEST(VoiceChatInstall, AWorkerThatCannotStartLeavesTheWindowUsable)
{
    testing::TempDir dir;
    init_log(dir.path());
    TestWindow window;
    on_install_voice_chat(window.weak, std::make_shared<const LauncherConfig>(),
                          [](std::function<void()>) -> std::expected<void, std::string> {
                              return std::unexpected("Resource temporarily unavailable (os error 11)");
                          });
    const std::string error = "Falha ao iniciar a instalação do chat de voz: Resource temporarily unavailable (os error 11)";
    EXPECT_FALSE(window->busy());
    EXPECT_FALSE(window->progress_visible());
    // The status adds "Ops: " before the error and the log uses its own lead text, but both carry
    // the same error.
    EXPECT_EQ(window->status_text(), "Ops: " + error);
    EXPECT_NE(read_file(dir / "logs" / "launcher.log").find(" Falha na instalação de voz: " + error + "\n"),
              std::string::npos);
}

TEST(VoiceChatInstall, DoesNothingOnceTheWindowIsGone)
{
    TestWindow window;
    const WeakWindow weak = window.weak;
    // Dropping the only strong owner expires weak; the starter must never run.
    window.window.reset();
    bool started = false;
    on_install_voice_chat(weak, std::make_shared<const LauncherConfig>(),
                          [&](std::function<void()>) -> std::expected<void, std::string> {
                              started = true;
                              return {};
                          });
    EXPECT_FALSE(started);
}

}  // namespace
}  // namespace kestrove

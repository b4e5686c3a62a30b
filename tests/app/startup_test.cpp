/*
 * Drives run_launcher with a fake toolkit and recording jobs to check the start-up order. The
 * first state is applied while the window is built, then the jobs start in the order news, stats,
 * version, status with no callbacks bound yet, and then the event loop runs with all four handlers
 * bound. The thread starter is passed in: run_inline runs each body on the calling thread so the
 * order can be recorded, and a starter that refuses gives status 101. A failed window or event
 * loop gives status 1, an "Error: " line on the error output and no closing line in the log. The
 * fixture points LOCALAPPDATA and TMPDIR at a temporary directory, and log() reads from there.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>
#include <string>
#include <vector>

#include "app/startup.h"
#include "default_settings.h"
#include "env_override.h"
#include "fake_event_loop.h"
#include "log_messages.h"
#include "temp_dir.h"

namespace kestrove {
namespace {

using testing::EnvOverride;
using testing::read_file;
using testing::TempDir;

// Stands in for Qt: the window is created or refused, run returns at once.
class FakeToolkit final : public UiToolkit {
public:
    // When set, create_window fails with this text and never builds a window.
    std::optional<std::string> create_error;
    // When set, run still records ran and the handler check, then fails with this text.
    std::optional<std::string> run_error;
    std::shared_ptr<MainWindow> created;
    std::string status_when_built;
    bool ran = false;
    bool handlers_bound_when_run = false;

    // The first state is applied to the new window before it is returned, and status_when_built
    // records the status text at that moment.
    std::expected<std::shared_ptr<MainWindow>, std::string> create_window(const FirstState& first_state) override
    {
        if (create_error) return std::unexpected(*create_error);
        created = std::make_shared<MainWindow>();
        first_state(*created);
        status_when_built = created->status_text();
        return created;
    }

    std::expected<void, std::string> run(MainWindow& window) override
    {
        ran = true;
        // All four handlers must be bound by the time the event loop runs.
        handlers_bound_when_run = window.play.has_handler() && window.close.has_handler() &&
                                  window.dismiss_update.has_handler() && window.move_window.has_handler();
        if (run_error) return std::unexpected(*run_error);
        return {};
    }
};

class Startup : public ::testing::Test {
protected:
    Startup()
    {
        // The log and other per-user files go under the temporary directory, which is where log()
        // reads.
        env.set("LOCALAPPDATA", home.path().string()).set("TMPDIR", home.path().string());
        env.unset("KESTROVE_REGISTRY_FILE");
    }

    std::string log() const { return read_file(home / "KestroveLauncher" / "logs" / "launcher.log"); }

    // Each job records its name and what the window looked like when it started.
    StartupJobs recording_jobs()
    {
        // If the weak window has expired, the job records false and "<sem janela>" instead of
        // reading it.
        auto note = [this](const char* name, const WeakWindow& weak) {
            auto window = weak.upgrade();
            started.push_back(name);
            // Whether play had a handler when the job started. It is always false in a correct
            // run, which shows the jobs start before binding.
            bound_at_start.push_back(window && window->play.has_handler());
            status_at_start.push_back(window ? window->status_text() : "<sem janela>");
        };
        StartupJobs jobs;
        jobs.news = [note](SharedConfig, WeakWindow w) { note("news", w); };
        jobs.stats = [note](SharedConfig, WeakWindow w) { note("stats", w); };
        jobs.version_check = [this, note](SharedConfig, SharedPendingUpdate pending, WeakWindow w) {
            note("version", w);
            // The version job also records whether the shared pending update was still empty when
            // it began.
            pending_was_empty = !pending->get().has_value();
        };
        jobs.server_status = [this, note](std::string address, WeakWindow w) {
            note("status", w);
            server_address = address;
        };
        return jobs;
    }

    // Runs each thread body at once on this thread, so the order is observable.
    static std::expected<void, std::string> run_inline(std::function<void()> body)
    {
        body();
        return {};
    }

    TempDir home;
    EnvOverride env;
    testing::EventLoopGuard loop_guard;
    std::vector<std::string> started;
    std::vector<bool> bound_at_start;
    std::vector<std::string> status_at_start;
    bool pending_was_empty = false;
    std::string server_address;
};

TEST_F(Startup, RunsTheJobsInOrderBeforeBindingTheCallbacks)
{
    FakeToolkit toolkit;
    const LaunchOutcome outcome = run_launcher(toolkit, recording_jobs(), run_inline);
    EXPECT_EQ(outcome.exit_status, 0);
    EXPECT_EQ(outcome.error_output, "");
    EXPECT_EQ(started, (std::vector<std::string>{"news", "stats", "version", "status"}));
    // No job saw a bound play handler, so the callbacks are bound after all four jobs have
    // started.
    EXPECT_EQ(bound_at_start, (std::vector<bool>{false, false, false, false}));
    EXPECT_EQ(toolkit.status_when_built, "Pronto. Bom jogo, parceiro!");  // the window is built from its first state
    EXPECT_EQ(status_at_start[0], "Pronto. Bom jogo, parceiro!");         // which comes before the jobs
    EXPECT_TRUE(pending_was_empty);
    EXPECT_TRUE(toolkit.handlers_bound_when_run);
    // A use count of 1 means run_launcher released its shared_ptr; the jobs held only weak
    // references.
    EXPECT_EQ(toolkit.created.use_count(), 1);  // main let go of the window; only the test holds it

    const std::string text = log();
    ASSERT_GE(text.size(), 40u);
    const std::string started = testing::started_message();
    // The started message comes right after the first prefix, and the next line starts at once
    // with '2'.
    EXPECT_EQ(text.substr(19, started.size() + 3), " " + started + "\n2");
    EXPECT_EQ(text.substr(text.size() - 21), " Launcher encerrado.\n");
}

TEST_F(Startup, AWindowThatCannotBeCreatedEndsWithStatusOne)
{
    FakeToolkit toolkit;
    toolkit.create_error = "could not connect to display";
    const LaunchOutcome outcome = run_launcher(toolkit, recording_jobs(), run_inline);
    EXPECT_EQ(outcome.exit_status, 1);
    EXPECT_EQ(outcome.error_output, "Error: could not connect to display\n");
    // Window creation fails before any job is started or the loop is run, but the started line has
    // already been logged.
    EXPECT_TRUE(started.empty());
    EXPECT_FALSE(toolkit.ran);
    EXPECT_EQ(log().find("Launcher encerrado."), std::string::npos);
    EXPECT_NE(log().find(testing::started_message()), std::string::npos);
}

TEST_F(Startup, AFailedEventLoopEndsWithStatusOneAndNoClosingLine)
{
    FakeToolkit toolkit;
    toolkit.run_error = "janela perdida";
    const LaunchOutcome outcome = run_launcher(toolkit, recording_jobs(), run_inline);
    EXPECT_EQ(outcome.exit_status, 1);
    EXPECT_EQ(outcome.error_output, "Error: janela perdida\n");
    EXPECT_EQ(log().find("Launcher encerrado."), std::string::npos);
}

TEST_F(Startup, AThreadThatCannotStartEndsWithStatus101AtOnce)
{
    FakeToolkit toolkit;
    int attempts = 0;
    // Counts start attempts and refuses the second one, so news runs and stats never starts.
    auto refuse_second = [&](std::function<void()> body) -> std::expected<void, std::string> {
        if (++attempts == 2) return std::unexpected<std::string>("Resource temporarily unavailable (os error 11)");
        body();
        return {};
    };
    const LaunchOutcome outcome = run_launcher(toolkit, recording_jobs(), refuse_second);
    EXPECT_EQ(outcome.exit_status, 101);
    // A refused start gives status 101 with the "failed to spawn thread: " prefix rather than
    // "Error: ", and the event loop is never reached.
    EXPECT_EQ(outcome.error_output, "failed to spawn thread: Resource temporarily unavailable (os error 11)\n");
    EXPECT_EQ(started, (std::vector<std::string>{"news"}));
    EXPECT_FALSE(toolkit.ran);
    EXPECT_EQ(log().find("Launcher encerrado."), std::string::npos);
}

TEST_F(Startup, RunsWithoutALogWhenTheAppFolderIsAFile)
{
    // A file where the app folder should be means no log can be written, yet the start-up still
    // ends with status 0 and runs all four jobs.
    testing::write_file(home / "KestroveLauncher", "not a folder");
    FakeToolkit toolkit;
    EXPECT_EQ(run_launcher(toolkit, recording_jobs(), run_inline).exit_status, 0);
    EXPECT_EQ(started.size(), 4u);
}

TEST_F(Startup, RealThreadsStartDetached)
{
    std::atomic<int> ran{0};
    ASSERT_TRUE(start_detached_thread([&] { ran = 1; }).has_value());
    // Polls for up to 1000 × 5 ms = 5 s for the detached body to run.
    for (int i = 0; i < 1000 && ran == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(ran, 1);
}

// The window as the player first sees it: the first state, and every other
// property at the window's own default, since no job has delivered yet.
TEST_F(Startup, TheWindowIsShownWithItsFirstStateAndOtherwiseItsDefaults)
{
    // USERNAME is unset so the default player name shows, and the other roots point inside the
    // temporary directory, away from the host's.
    env.unset("USERNAME")
        .set("APPDATA", (home / "Roaming").string())
        .set("PROGRAMFILES", (home / "Program Files").string())
        .set("PROGRAMFILES(X86)", (home / "Program Files (x86)").string());
    FakeToolkit toolkit;
    ASSERT_EQ(run_launcher(toolkit, recording_jobs(), run_inline).exit_status, 0);
    ASSERT_TRUE(toolkit.created);
    const MainWindow& window = *toolkit.created;
    EXPECT_FALSE(window.busy());
    EXPECT_EQ(window.app_version(), settings::launcher_version);
    EXPECT_EQ(window.news_row_count(), 0u);
    EXPECT_EQ(window.news_status(), "");
    EXPECT_EQ(window.progress(), 0.0f);
    EXPECT_FALSE(window.progress_visible());
    EXPECT_TRUE(window.redm_missing());
    EXPECT_FALSE(window.server_online());
    EXPECT_EQ(window.server_status(), "");
    EXPECT_EQ(window.stat_play_time(), "0");
    EXPECT_EQ(window.stat_stories(), "0");
    EXPECT_EQ(window.stat_missions(), "0");
    EXPECT_EQ(window.stat_money_spent(), "0");
    EXPECT_FALSE(window.stats_loaded());
    EXPECT_EQ(window.status_text(), "Pronto. Bom jogo, parceiro!");
    EXPECT_FALSE(window.update_available());
    EXPECT_EQ(window.latest_version(), "");
    EXPECT_EQ(window.player_name(), "PARCEIRO");
    EXPECT_FALSE(window.voice_installed());
    EXPECT_EQ(window.voice_status(), "não instalado");
}

// what labels the case in failure output, a null username unsets USERNAME, and shown is the name
// expected on the window.
struct NameCase {
    const char* what;
    std::optional<std::string> username;
    const char* shown;
};

TEST_F(Startup, PlayerNameComesFromUsernameTrimmedAndInCapitals)
{
    // U+2003 and U+00A0 count as blanks to trim, "straße" needs full case mapping to reach
    // "STRASSE", and a byte 0xFF that is not valid UTF-8 falls back to the default name.
    const NameCase cases[] = {
        {"unset", std::nullopt, "PARCEIRO"},
        {"empty", "", "PARCEIRO"},
        {"only white space", " \t\u2003 ", "PARCEIRO"},
        {"blanks and accents", "  joão da silva ", "JOÃO DA SILVA"},
        {"full case mapping", "straße", "STRASSE"},
        {"unicode blanks", "\u00a0ana\u2003", "ANA"},
        {"not valid UTF-8", "ana\xff", "PARCEIRO"},
    };
    for (const auto& c : cases) {
        // A fresh EnvOverride on each pass, so each case sets or unsets USERNAME on its own.
        EnvOverride name;
        if (c.username) name.set("USERNAME", *c.username);
        else name.unset("USERNAME");
        MainWindow window;
        // apply_first_state is called on a bare window, without run_launcher, so only the first
        // state is tested.
        apply_first_state(window);
        EXPECT_EQ(window.player_name(), c.shown) << c.what;
        EXPECT_EQ(window.app_version(), settings::launcher_version);
        EXPECT_EQ(window.status_text(), "Pronto. Bom jogo, parceiro!");
    }
}

}  // namespace
}  // namespace kestrove

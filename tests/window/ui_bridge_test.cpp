/*
 * Tests the post_* functions that carry worker results to a MainWindow. Each call runs on a worker
 * thread and queues a task on the installed event loop through a WeakWindow; the task updates the
 * window's properties when the loop runs on the UI thread. FakeEventLoop lets the test decide when
 * queued tasks run and count them. The cases pin the status texts, which busy and progress flags
 * each result clears, and the order of property changes. They also check that posts for a vanished
 * window, or made with no loop, are lost without error.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "env_override.h"
#include "fake_event_loop.h"
#include "temp_dir.h"
#include "window/main_window.h"
#include "window/ui_bridge.h"

namespace kestrove {
namespace {

using testing::EventLoopGuard;
using testing::FakeEventLoop;

class Bridge : public ::testing::Test {
protected:
    // Declared first, so it is built before the fake loop is installed and destroyed after every
    // other member.
    EventLoopGuard guard;
    std::shared_ptr<FakeEventLoop> loop = FakeEventLoop::install();
    std::shared_ptr<MainWindow> window = std::make_shared<MainWindow>();
    WeakWindow weak{window};

    // Posts from a real worker thread, then delivers on this (the UI) thread.
    template <class Post>
    void post_from_worker(Post post)
    {
        // Joining first guarantees the task is queued before run_pending delivers it on this
        // thread.
        std::thread(post).join();
        loop->run_pending();
    }
};

TEST_F(Bridge, CacheCleanSummaryTexts)
{
    struct Case {
        CacheCleanSummary summary;
        const char* expected;
    };
    // The summary fields are the removed count, the already-clean count and whether DLSS was kept.
    // The flag only adds the trailing note, and the full uint32 count prints in decimal.
    const Case cases[] = {
        {{3, 7, true}, "Cache limpo: 3 item(ns) removido(s), 7 já estavam limpos. • DLSS preservado."},
        {{3, 7, false}, "Cache limpo: 3 item(ns) removido(s), 7 já estavam limpos."},
        {{0, 4294967295u, false}, "Cache limpo: 0 item(ns) removido(s), 4294967295 já estavam limpos."},
    };
    for (const auto& c : cases) {
        window->set_busy(true);
        window->set_progress_visible(true);
        post_from_worker([&] { post_cache_clean_result(weak, c.summary); });
        EXPECT_EQ(window->status_text(), c.expected);
        EXPECT_FALSE(window->busy());
        EXPECT_TRUE(window->progress_visible());  // the clean leaves the bar alone
    }
    // An error string becomes the status text as it is, with no prefix.
    post_from_worker([&] { post_cache_clean_result(weak, std::unexpected<std::string>("RedM está aberto")); });
    EXPECT_EQ(window->status_text(), "RedM está aberto");
}

TEST_F(Bridge, VoiceInstallResultClearsBusyAndRefreshesTheVoiceState)
{
    window->set_busy(true);
    window->set_progress_visible(true);
    // An empty expected means success: busy and the progress bar are both cleared, unlike after a
    // cache clean.
    post_from_worker([&] { post_voice_install_result(weak, {}); });
    EXPECT_EQ(window->status_text(), "Chat de voz instalado e configurado! 🤠");
    EXPECT_FALSE(window->busy());
    EXPECT_FALSE(window->progress_visible());
    EXPECT_NE(window->voice_status(), "verificando...");  // refreshed last

    window->set_busy(true);
    post_from_worker([&] { post_voice_install_result(weak, std::unexpected<std::string>("Falha ao conectar: x")); });
    // Failures get the "Ops: " prefix.
    EXPECT_EQ(window->status_text(), "Ops: Falha ao conectar: x");
    EXPECT_FALSE(window->busy());
}

// After every install, failed or not, the voice-chat state is read again,
// last: a TeamSpeak 3 installed before a failure shows as installed.
TEST_F(Bridge, VoiceInstallResultRefreshesTheVoiceStateLastEitherWay)
{
    testing::TempDir machine;
    testing::EnvOverride env;
    // Points the program and roaming folders at a temporary tree and unsets
    // KESTROVE_REGISTRY_FILE, so the voice check sees only what is written below.
    env.set("PROGRAMFILES", (machine / "Program Files").string())
        .set("PROGRAMFILES(X86)", (machine / "Program Files (x86)").string())
        .set("APPDATA", (machine / "Roaming").string())
        .unset("KESTROVE_REGISTRY_FILE");
    // Only the TeamSpeak client exists, with no SaltyChat plugin, so the refreshed state must read
    // not installed whatever the install reported.
    testing::write_file(machine / "Program Files" / "TeamSpeak 3 Client" / "ts3client_win64.exe", "MZ");
    struct Case {
        const char* what;
        std::expected<void, std::string> result;
        std::string status;
    };
    const Case cases[] = {
        {"success", {}, "Chat de voz instalado e configurado! 🤠"},
        {"failure", std::unexpected<std::string>("Erro HTTP: 404"), "Ops: Erro HTTP: 404"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        window->set_busy(true);
        window->set_progress_visible(true);
        window->set_status_text("Baixando SaltyChat...");
        // Preset to the opposite of what the refresh finds, so both voice properties are sure to
        // change.
        window->set_voice_installed(true);
        window->set_voice_status("verificando...");
        std::vector<Property> changes;
        // Installed after the presets so only the changes made by the posted result are recorded.
        window->set_change_listener([&](Property property) { changes.push_back(property); });
        post_from_worker([&] { post_voice_install_result(weak, c.result); });
        window->set_change_listener(nullptr);
        EXPECT_EQ(window->status_text(), c.status);
        EXPECT_FALSE(window->voice_installed());
        EXPECT_EQ(window->voice_status(), "falta o plugin SaltyChat");
        // Busy, bar and status change first and the two voice properties last, in the same order
        // for success and failure.
        EXPECT_EQ(changes, (std::vector<Property>{Property::busy, Property::progress_visible, Property::status_text,
                                                  Property::voice_installed, Property::voice_status}));
    }
}

TEST_F(Bridge, UpdateResult)
{
    window->set_busy(true);
    window->set_progress_visible(true);
    post_from_worker([&] { post_update_result(weak, {}); });
    // Success only asks the loop to quit.
    EXPECT_TRUE(loop->quit_requested());
    EXPECT_TRUE(window->busy());  // a successful update quits and touches nothing else
    EXPECT_TRUE(window->progress_visible());

    // A failure clears busy and the bar and shows the reason after the "Falha na atualização: "
    // prefix.
    post_from_worker([&] { post_update_result(weak, std::unexpected<std::string>("disco cheio")); });
    EXPECT_EQ(window->status_text(), "Falha na atualização: disco cheio");
    EXPECT_FALSE(window->busy());
    EXPECT_FALSE(window->progress_visible());
}

TEST_F(Bridge, ProgressIsNeitherScaledNorClamped)
{
    post_from_worker([&] { post_progress(weak, 150.0, "Baixando TeamSpeak... 1.5 MB"); });
    // Values such as 150 and -5 are stored unchanged, only narrowed from double to float.
    EXPECT_EQ(window->progress(), 150.0f);
    EXPECT_EQ(window->status_text(), "Baixando TeamSpeak... 1.5 MB");
    post_from_worker([&] { post_progress(weak, -5.0, "x"); });
    EXPECT_EQ(window->progress(), -5.0f);
    post_from_worker([&] { post_progress(weak, 0.1, "y"); });
    EXPECT_EQ(window->progress(), 0.1f);
}

TEST_F(Bridge, NewsFailureMarksOfflineOnlyWhenNoNewsAreShown)
{
    // With no rows shown, a failure sets the offline text.
    post_from_worker([&] { post_news_failure(weak); });
    EXPECT_EQ(window->news_status(), "offline — sem notícias");

    window->set_news_status("atualizado em ontem");
    window->set_news_items(std::make_shared<const std::vector<NewsRow>>(std::vector<NewsRow>{{"t", "d", "b"}}));
    post_from_worker([&] { post_news_failure(weak); });
    // Once rows are shown, the earlier news status stays as it was.
    EXPECT_EQ(window->news_status(), "atualizado em ontem");
}

TEST_F(Bridge, ServerStatusAndUpdateOffer)
{
    post_from_worker([&] { post_server_status(weak, "12 / 64 jogadores online"); });
    EXPECT_EQ(window->server_status(), "12 / 64 jogadores online");
    // Any status text also marks the server online; post_server_offline sets its fixed text and
    // clears the flag.
    EXPECT_TRUE(window->server_online());
    post_from_worker([&] { post_server_offline(weak); });
    EXPECT_EQ(window->server_status(), "servidor offline");
    EXPECT_FALSE(window->server_online());

    post_from_worker([&] { post_update_available(weak, "1.2.0"); });
    EXPECT_EQ(window->latest_version(), "1.2.0");
    EXPECT_TRUE(window->update_available());
}

TEST_F(Bridge, ResultsForAWindowThatIsGoneAreDropped)
{
    // The worker copies the handle and queues its task while the window still lives.
    std::thread([w = weak] { post_server_status(w, "1 / 2 jogadores online"); }).join();
    window.reset();
    // The reset happens before delivery, so the task still runs, finds no window and changes
    // nothing.
    EXPECT_EQ(loop->run_pending(), 1u);  // the task runs and finds no window
}

TEST_F(Bridge, WithoutAnEventLoopPostsAreDroppedSilently)
{
    // Removes the installed loop; the fixture still holds the fake loop, so the test can check
    // that it stayed empty.
    install_event_loop(nullptr);
    std::thread([w = weak] { post_progress(w, 10, "x"); }).join();
    EXPECT_EQ(loop->pending(), 0u);
    EXPECT_EQ(window->status_text(), "");
}

TEST_F(Bridge, ManyWorkersPostingAtOnceAllArrive)
{
    std::vector<std::thread> workers;
    for (int t = 0; t < 8; ++t)
        workers.emplace_back([w = weak, t] {
            // 8 workers × 250 posts gives 2000 tasks, so the count shows none were lost to
            // concurrent queuing.
            for (int i = 0; i < 250; ++i) post_progress(w, t * 1000 + i, "p");
        });
    for (auto& worker : workers) worker.join();
    EXPECT_EQ(loop->run_pending(), 2000u);
}

}  // namespace
}  // namespace kestrove

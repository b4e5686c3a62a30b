// The cache button's handler: busy while its worker cleans, then the summary.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "cache_tree.h"
#include "fake_event_loop.h"
#include "game_fixture.h"
#include "handlers/handlers.h"

namespace kestrove {
namespace {

namespace fs = std::filesystem;
using testing::fill_data_folder;

// Shown as it is when the data folder is absent; compared verbatim.
constexpr const char* no_folder_text =
    "Pasta de dados do RedM não encontrada. O RedM está instalado neste computador?";

class RedmCacheHandler : public testing::RedmMachine {
public:
    // The folder fill_data_folder populates and the handler cleans, under the game's data folder.
    fs::path app_data() const { return redm_data() / "RedM.app" / "data"; }
};

TEST_F(RedmCacheHandler, TheHandlerShowsBusyThenTheSummaryWithoutAProgressBar)
{
    fill_data_folder(app_data());
    // The installed loop lets the test step the worker's posted updates until a condition holds.
    auto loop = testing::FakeEventLoop::install();
    testing::EventLoopGuard guard;
    testing::TestWindow window;
    std::vector<Property> changes;
    // Records every property change, so the test can prove the progress properties were never
    // touched rather than only ending hidden.
    window->set_change_listener([&](Property p) { changes.push_back(p); });
    on_clean_redm_cache(window.weak);
    EXPECT_TRUE(window->busy());
    EXPECT_EQ(window->status_text(), "Limpando cache do RedM...");
    // run_until returns false if busy never clears; ASSERT stops here instead of reading a status
    // mid-run.
    ASSERT_TRUE(loop->run_until([&] { return !window->busy(); }));
    EXPECT_EQ(window->status_text(), "Cache limpo: 16 item(ns) removido(s), 0 já estavam limpos. • DLSS preservado.");
    EXPECT_EQ(std::ranges::count(changes, Property::progress_visible), 0);
    EXPECT_EQ(std::ranges::count(changes, Property::progress), 0);
}

TEST_F(RedmCacheHandler, TheHandlerShowsAFailureAsItIs)
{
    auto loop = testing::FakeEventLoop::install();
    testing::EventLoopGuard guard;
    testing::TestWindow window;
    // Nothing was written to the data folder, so the worker fails and its error reaches the status
    // without any prefix.
    on_clean_redm_cache(window.weak);
    ASSERT_TRUE(loop->run_until([&] { return !window->busy(); }));
    EXPECT_EQ(window->status_text(), no_folder_text);
}

TEST_F(RedmCacheHandler, AWorkerThatCannotStartLeavesTheWindowUsable)
{
    fill_data_folder(app_data());
    testing::TestWindow window;
    // The second argument replaces how the worker is started; returning an error must undo the
    // busy state synchronously, which is why no loop is installed here.
    on_clean_redm_cache(window.weak, [](std::function<void()>) -> std::expected<void, std::string> {
        return std::unexpected("Resource temporarily unavailable (os error 11)");
    });
    EXPECT_FALSE(window->busy());
    EXPECT_FALSE(window->progress_visible());
    EXPECT_EQ(window->status_text(),
              "Falha ao iniciar a limpeza do cache: Resource temporarily unavailable (os error 11)");
    // The cache file is still there, so nothing was cleaned when the worker could not start.
    EXPECT_TRUE(fs::exists(app_data() / "caches.xml"));
}

TEST_F(RedmCacheHandler, TheHandlerDoesNothingWhenTheWindowIsGone)
{
    fill_data_folder(app_data());
    testing::TestWindow window;
    const WeakWindow weak = window.weak;
    // Dropping the only strong owner expires weak; the starter below must never be called.
    window.window.reset();
    bool started = false;
    on_clean_redm_cache(weak, [&](std::function<void()>) -> std::expected<void, std::string> {
        started = true;
        return {};
    });
    EXPECT_FALSE(started);
}

}  // namespace
}  // namespace kestrove

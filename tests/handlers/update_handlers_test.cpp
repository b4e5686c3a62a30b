/*
 * Exercises the update prompt's install and dismiss handlers against a real window object and a
 * fake event loop, checking the busy flag, progress bar, prompt visibility and status text each
 * one leaves. Every test gets a fresh fixture: a guard with an installed fake loop, a temporary
 * folder exported as TMPDIR, a window owned only by the test and reached by the handlers through a
 * weak handle, and an empty shared pending-update slot. Install either hands its worker body to a
 * starter the test passes in, or starts its own worker, whose outcome reaches the window only as
 * the fake loop is run.
 */
#include <gtest/gtest.h>

#include <expected>
#include <filesystem>
#include <functional>
#include <memory>

#include "env_override.h"
#include "fake_event_loop.h"
#include "handlers/handlers.h"
#include "temp_dir.h"
#include "update/self_update.h"

namespace kestrove {
namespace {

using testing::EnvOverride;
using testing::EventLoopGuard;
using testing::FakeEventLoop;
using testing::TempDir;

class UpdateHandlers : public ::testing::Test {
protected:
    // TMPDIR points at the per-test folder, so any apply script an update writes lands where a
    // test can check that it is absent, and the real temporary folder is left alone.
    UpdateHandlers() { env_.set("TMPDIR", temp_.path().string()); }

    // Members are built in the order declared and torn down in reverse, so the guard is built
    // before the fake loop is installed and outlives it.
    EventLoopGuard guard_;
    std::shared_ptr<FakeEventLoop> loop_ = FakeEventLoop::install();
    TempDir temp_;
    EnvOverride env_;
    // This pointer is the window's only owner: resetting it leaves weak_ expired, which is how a
    // test models a closed window.
    std::shared_ptr<MainWindow> window_ = std::make_shared<MainWindow>();
    WeakWindow weak_{window_};
    SharedPendingUpdate pending_ = std::make_shared<PendingUpdate>();
};

TEST_F(UpdateHandlers, InstallWithoutPendingManifestClosesThePromptWithItsText)
{
    window_->set_update_available(true);
    // With the pending slot empty, install only hides the prompt and reports; it never turns on
    // busy or the progress bar.
    on_install_update(weak_, pending_);
    EXPECT_FALSE(window_->update_available());
    EXPECT_FALSE(window_->busy());
    EXPECT_FALSE(window_->progress_visible());
    EXPECT_EQ(window_->status_text(), "Atualização não está mais disponível.");
}

TEST_F(UpdateHandlers, DismissClosesThePromptAndKeepsTheManifest)
{
    // Port 1 on loopback has nothing listening, so even a stray request would fail at once instead
    // of reaching a server.
    const VersionManifest manifest{"1.2.0", "https://127.0.0.1:1/x.exe", ""};
    pending_->set(manifest);
    window_->set_update_available(true);
    on_dismiss_update(weak_);
    EXPECT_FALSE(window_->update_available());
    // Dismissing hides the prompt but must leave the pending manifest exactly as it was set.
    EXPECT_EQ(pending_->get(), manifest);
    EXPECT_EQ(window_->status_text(), "");
}

TEST_F(UpdateHandlers, HandlersDoNothingOnceTheWindowIsGone)
{
    pending_->set({"1.2.0", "https://127.0.0.1:1/x.exe", ""});
    window_.reset();
    on_install_update(weak_, pending_);
    on_dismiss_update(weak_);
    // With the window gone, neither handler may post work to the loop: zero pending tasks shows
    // both returned before queueing anything.
    EXPECT_EQ(loop_->pending(), 0u);
}

TEST_F(UpdateHandlers, InstallStartsTheWorkerAndItsFailureClearsBusy)
{
    // A plain-http address is refused before anything is requested or written.
    pending_->set({"1.2.0", "http://127.0.0.1:1/KestroveLauncher.exe", "00"});
    window_->set_update_available(true);
    on_install_update(weak_, pending_);
    EXPECT_FALSE(window_->update_available());
    EXPECT_TRUE(window_->busy());
    EXPECT_TRUE(window_->progress_visible());
    EXPECT_EQ(window_->status_text(), "Baixando atualização...");

    // run_until turns the fake loop until the worker's result has been delivered and busy cleared;
    // false means the result never arrived.
    ASSERT_TRUE(loop_->run_until([&] { return !window_->busy(); }));
    EXPECT_FALSE(window_->progress_visible());
    EXPECT_EQ(window_->status_text(), "Falha na atualização: Download bloqueado: apenas HTTPS é permitido.");
    // A failed download must not ask the loop to quit, must keep the manifest, and must leave no
    // apply script under TMPDIR.
    EXPECT_FALSE(loop_->quit_requested());
    EXPECT_TRUE(pending_->get().has_value());
    EXPECT_FALSE(std::filesystem::exists(temp_ / "KestroveLauncher" / "apply-update.cmd"));
}

TEST_F(UpdateHandlers, ShowsTheProgressBarBeforeTheWorkerRuns)
{
    pending_->set({"1.2.0", "https://127.0.0.1:1/x.exe", ""});
    window_->set_update_available(true);
    std::function<void()> body;
    // The third argument stands in for starting the worker: it is called with the worker body once
    // the window already shows busy and progress, and keeping the body without running it freezes
    // the state at that moment.
    on_install_update(weak_, pending_, [&](std::function<void()> started) -> std::expected<void, std::string> {
        EXPECT_TRUE(window_->busy());
        EXPECT_TRUE(window_->progress_visible());
        EXPECT_FALSE(window_->update_available());
        body = std::move(started);
        return {};
    });
    EXPECT_TRUE(static_cast<bool>(body));
    EXPECT_EQ(window_->status_text(), "Baixando atualização...");
    // Nothing was posted to the loop, because the body was stored and never run.
    EXPECT_EQ(loop_->pending(), 0u);
}

TEST_F(UpdateHandlers, AWorkerThatCannotStartLeavesTheWindowUsable)
{
    pending_->set({"1.2.0", "https://127.0.0.1:1/x.exe", ""});
    window_->set_update_available(true);
    // A starter that fails returns its error text; install then shows it after the failure prefix
    // and undoes busy and progress at once, with no turn of the loop.
    on_install_update(weak_, pending_, [](std::function<void()>) -> std::expected<void, std::string> {
        return std::unexpected("Resource temporarily unavailable (os error 11)");
    });
    EXPECT_FALSE(window_->busy());
    EXPECT_FALSE(window_->progress_visible());
    EXPECT_FALSE(window_->update_available());
    EXPECT_EQ(window_->status_text(), "Falha na atualização: Resource temporarily unavailable (os error 11)");
    EXPECT_FALSE(loop_->quit_requested());
    EXPECT_TRUE(pending_->get().has_value());
}

}  // namespace
}  // namespace kestrove

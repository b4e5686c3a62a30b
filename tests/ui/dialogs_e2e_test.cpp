// The dialogs of the real launcher under a private Xvfb, with real clicks and
// typed keys: naming RedM when it was not found, opening its site, asking
// for and running the cache clean (also at the end of the scrolled column,
// which stands still), and the update prompt postponed or accepted, which
// replaces the launcher's copy and starts it again.
#include <gtest/gtest.h>

#include <QQmlProperty>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "cache_tree.h"
#include "launcher_under_x.h"
#include "window_probe.h"

namespace kestrove {
namespace {

using namespace std::chrono_literals;
using testing::count_of;
using testing::differing_share;
using testing::eventually;
using testing::lines_of;
using testing::pixels;
using testing::Places;
using testing::places_in;
using testing::read_file;
using testing::write_file;
using testing::write_program;
namespace fs = std::filesystem;

class DialogsUnderX : public testing::LauncherUnderX {
protected:
    // The places of the window that offers version 1.2.0.
    static Places with_update_prompt(std::vector<std::string> names)
    {
        return places_in(
            [](auto& w) {
                w.model().set_latest_version("1.2.0");
                w.model().set_update_available(true);
            },
            std::move(names));
    }
    // Once the start-up jobs have answered and 1.2.0 is offered, the prompt
    // looks as reviewed, and so does the indicator of the left column, which
    // the prompt makes scroll.
    void expect_update_prompt(const Places& at)
    {
        ASSERT_TRUE(eventually([&] {
            return jobs_answered() && log_text().find("Atualização disponível: 1.1.0 → 1.2.0") != std::string::npos;
        })) << log_text();
        pointer_away();
        ASSERT_NO_FATAL_FAILURE(expect_screenshot("update-prompt", {pixels(at.at("left_scroll_indicator"))}));
    }
    bool requested(const std::string& target) const
    {
        const auto requests = server.requests();
        return std::ranges::any_of(requests, [&](const auto& r) { return r.target == target; });
    }
};

TEST_F(DialogsUnderX, TheRedmDialogSavesOnlyARealExecutableAndOpensTheSite)
{
    fs::remove(app / "redm_path.txt");  // RedM nowhere on this machine
    // A file every machine has, so that the typed text is the same in every run.
    const fs::path not_an_exe = "/etc/passwd";
    const fs::path redm = root / "jogos" / "RedM" / "RedM.exe";
    write_program(redm, "#!/bin/sh\n");
    const Places at = places_in([](auto& w) { w.model().set_redm_missing(true); },
                                {"redm_dialog", "path_field", "save_button", "download_button", "status_row", "close_box",
                                 "left_scroll_indicator"});

    const auto launcher = launch();
    ASSERT_TRUE(eventually([&] { return jobs_answered(); })) << log_text();
    pointer_away();
    ASSERT_NO_FATAL_FAILURE(
        expect_screenshot("redm-dialog", {pixels(at.at("redm_dialog")), pixels(at.at("left_scroll_indicator"))}));

    // A file that is not an .exe: refused, nothing saved, the footer says why.
    click_on(at, "path_field");
    type(not_an_exe.string());
    click_on(at, "save_button");
    pointer_away();
    ASSERT_NO_FATAL_FAILURE(expect_screenshot(
        "redm-path-refused", {pixels(at.at("status_row")), pixels(at.at("path_field"))}));
    EXPECT_FALSE(fs::exists(app / "redm_path.txt"));
    EXPECT_EQ(log_text().find("Caminho manual do RedM salvo"), std::string::npos);

    click_on(at, "download_button");
    EXPECT_TRUE(eventually([&] { return !lines_of(opened).empty(); }));
    EXPECT_EQ(lines_of(opened), std::vector<std::string>{"https://redm.net/"});

    // The real executable, typed over the refused path: saved, and the dialog goes.
    click_on(at, "path_field");
    key("ctrl+a");
    type(redm.string());
    click_on(at, "save_button");
    ASSERT_TRUE(eventually([&] { return fs::exists(app / "redm_path.txt"); }));
    EXPECT_EQ(read_file(app / "redm_path.txt"), redm.string());
    EXPECT_NE(log_text().find("Caminho manual do RedM salvo: " + redm.string() + "\n"), std::string::npos);
    pointer_away();
    ASSERT_NO_FATAL_FAILURE(expect_screenshot("redm-path-saved", {pixels(at.at("status_row"))}));

    click_on(at, "close_box");
    EXPECT_EQ(launcher->wait(20s).exit_status, 0);
}

TEST_F(DialogsUnderX, TheCacheButtonAsksFirstAndSimLimparCleansTheDataFolder)
{
    const fs::path data = local / "RedM" / "RedM.app" / "data";
    testing::fill_data_folder(data);
    const Places button = places_in([](auto&) {}, {"cache_button", "status_row", "close_box"});
    const Places question = places_in(
        [](auto& w) { QQmlProperty(w.quick(), "cache_confirm_visible").write(true); }, {"confirm_button", "cancel_button"});

    const auto launcher = launch();
    ASSERT_TRUE(eventually([&] { return jobs_answered(); })) << log_text();
    click_on(button, "cache_button");
    pointer_away();
    ASSERT_NO_FATAL_FAILURE(expect_screenshot("cache-confirmation", {pixels(button.at("cache_button"))}));

    // Cancelar: the button is back, in its idle colours although the pointer
    // rests on it, and nothing was touched.
    const auto before = testing::tree_listing(data);
    click_on(question, "cancel_button");
    ASSERT_NO_FATAL_FAILURE(expect_screenshot("window-default", {pixels(button.at("cache_button"))}));
    EXPECT_EQ(testing::tree_listing(data), before);

    // The question must be there before "Sim, limpar" is clicked, and then the
    // button comes back under the pointer, idle as well.
    click_on(button, "cache_button");
    pointer_away();
    ASSERT_NO_FATAL_FAILURE(expect_screenshot("cache-confirmation", {pixels(button.at("cache_button"))}));
    click_on(question, "confirm_button");
    ASSERT_TRUE(eventually([&] {
        return log_text().find("Cache do RedM limpo: 16 removido(s), 0 já ausente(s). DLSS preservado: true.") !=
               std::string::npos;
    })) << log_text();
    EXPECT_EQ(testing::file_listing(data), testing::cleaned_listing(data));
    ASSERT_NO_FATAL_FAILURE(
        expect_screenshot("cache-cleaned", {pixels(button.at("status_row")), pixels(button.at("cache_button"))}));

    click_on(button, "close_box");
    EXPECT_EQ(launcher->wait(20s).exit_status, 0);
}

TEST_F(DialogsUnderX, AtTheEndOfTheScrolledColumnTheQuestionStandsWhereTheButtonStood)
{
    fs::remove(app / "redm_path.txt");  // the RedM dialog makes the column scroll
    const fs::path data = local / "RedM" / "RedM.app" / "data";
    testing::fill_data_folder(data);
    // The places of the column turned to its end, with the button or with the question.
    const auto at_the_end = [](bool question) {
        return [question](testing::LiveWindow& w) {
            w.model().set_redm_missing(true);
            QQmlProperty(w.quick(), "cache_confirm_visible").write(question);
            w.settle();
            QQuickItem* scroll = w.item("left_scroll");
            scroll->setProperty("contentY", scroll->property("contentHeight").toDouble() - scroll->height());
        };
    };
    const Places button =
        places_in(at_the_end(false), {"cache_button", "left_area", "left_scroll_indicator", "close_box"});
    const Places question = places_in(at_the_end(true), {"cache_confirmation", "confirm_button", "cancel_button"});
    const QRect cell = pixels(button.at("cache_button"));
    ASSERT_EQ(pixels(question.at("cache_confirmation")), cell);
    const QRect column = pixels(button.at("left_area")) | pixels(button.at("left_scroll_indicator"));
    const QRect above(column.left(), column.top(), column.width(), cell.top() - column.top());
    const QRect below(column.left(), cell.bottom() + 1, column.width(), column.bottom() - cell.bottom());

    const auto launcher = launch();
    ASSERT_TRUE(eventually([&] { return jobs_answered(); })) << log_text();
    wheel(button.at("left_area").center(), 15);
    pointer_away();
    ASSERT_NO_FATAL_FAILURE(expect_screenshot("redm-column-end", {cell}, column));
    const QImage at_end = grab();

    // The rest of the column stays where it was, pixel for pixel, and what the
    // pointer points at is the question, never the TeamSpeak button above it.
    const auto expect_column_still = [&](const char* after) {
        const QImage now = grab();
        EXPECT_EQ(differing_share(now, at_end, above), 0) << after;
        EXPECT_EQ(differing_share(now, at_end, below), 0) << after;
    };
    struct Answer {
        const char* button;
        const char* log;
    };
    for (const Answer answer : {Answer{"cancel_button", nullptr},
                                Answer{"confirm_button", "Cache do RedM limpo: 16 removido(s)"}}) {
        click_on(button, "cache_button");
        pointer_away();
        ASSERT_NO_FATAL_FAILURE(expect_screenshot("redm-column-end-question", {cell}, column));
        expect_column_still("the cache button");

        click_on(question, answer.button);
        if (answer.log)
            ASSERT_TRUE(eventually([&] { return log_text().find(answer.log) != std::string::npos; })) << log_text();
        pointer_away();
        ASSERT_NO_FATAL_FAILURE(expect_screenshot("redm-column-end", {cell}, column));
        expect_column_still(answer.button);
    }
    EXPECT_EQ(lines_of(opened), std::vector<std::string>{});
    EXPECT_EQ(log_text().find("Abrindo TeamSpeak"), std::string::npos);
    EXPECT_EQ(testing::file_listing(data), testing::cleaned_listing(data));

    click_on(button, "close_box");
    EXPECT_EQ(launcher->wait(20s).exit_status, 0);
}

TEST_F(DialogsUnderX, AtualizarAgoraWaitsWhileBusyAndDepoisClosesThePrompt)
{
    serve_update("1.2.0", "a build that is never asked for");
    const Places at = with_update_prompt(
        {"install_button", "later_button", "voice_button", "status_row", "close_box", "left_scroll_indicator"});

    const auto launcher = launch();
    ASSERT_NO_FATAL_FAILURE(expect_update_prompt(at));

    // The voice-chat install holds busy: "Atualizar agora" is dimmed and fires nothing.
    // (The version check was this server's first request.)
    click_on(at, "voice_button");
    ASSERT_TRUE(eventually([&] { return requested("/sc.ts3_plugin"); }));
    pointer_away();
    ASSERT_NO_FATAL_FAILURE(expect_screenshot("update-prompt-busy", {pixels(at.at("install_button"))}));
    click_on(at, "install_button");
    click_on(at, "later_button");
    pointer_away();
    // Clicks are handled in order: once the prompt is gone the first one was
    // ignored, and the footer still tells of the voice-chat install.
    ASSERT_NO_FATAL_FAILURE(expect_screenshot("window-busy", {pixels(at.at("status_row"))}));
    EXPECT_FALSE(requested("/KestroveLauncher.exe"));
    EXPECT_EQ(log_text().find("Baixando " + server.url("/KestroveLauncher.exe")), std::string::npos);

    click_on(at, "close_box");
    EXPECT_EQ(launcher->wait(20s).exit_status, 0);
}

TEST_F(DialogsUnderX, AtualizarAgoraReplacesTheLauncherWhichStartsAgain)
{
    const fs::path installed = bin / "kestrove-launcher";
    const std::string new_build = read_file(installed) + "\nkestrove new build 1.2.0\n";
    serve_update("1.2.0", new_build);
    const Places at = with_update_prompt({"install_button", "close_box", "left_scroll_indicator"});

    const auto launcher = launch();
    ASSERT_NO_FATAL_FAILURE(expect_update_prompt(at));
    click_on(at, "install_button");
    EXPECT_EQ(launcher->wait(60s).exit_status, 0);
    EXPECT_TRUE(requested("/KestroveLauncher.exe"));
    EXPECT_NE(log_text().find("Atualização 1.2.0 baixada; launcher será reiniciado."), std::string::npos) << log_text();

    // The script waits for the old process, copies the verified build over it and starts it.
    ASSERT_TRUE(eventually([&] { return read_file(installed) == new_build; }, 30s));
    EXPECT_EQ(read_file(temp / "KestroveLauncher" / "KestroveLauncher-1.2.0.exe"), new_build);
    ASSERT_TRUE(eventually([&] { return count_of(log_text(), " Kestrove Launcher 1.1.0 iniciado.\n") == 2; }, 30s))
        << log_text();
    testing::AdoptedLauncher restarted(find_window(launcher->pid()), installed);
    ASSERT_TRUE(restarted.running());

    // The new copy offers the update again, having checked; its close box ends it.
    ASSERT_TRUE(eventually([&] { return count_of(log_text(), "Atualização disponível: 1.1.0 → 1.2.0") == 2; }));
    click_on(at, "close_box");
    EXPECT_EQ(restarted.wait(20s), 0);
    EXPECT_EQ(count_of(log_text(), " Launcher encerrado.\n"), 2u) << log_text();
}

}  // namespace
}  // namespace kestrove

// One player's evening with the real launcher under a private Xvfb, against
// the demo services, on a machine prepared as a player's: RedM not found
// until its path is typed, caches in two RedM data folders, a TeamSpeak 3
// client with its version resource but no SaltyChat, and a newer launcher
// on offer. Every step is a real click or typed key, in the order a player
// takes them, and the log tells the whole evening in that order.
#include <gtest/gtest.h>

#include <QQmlProperty>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "cache_tree.h"
#include "demo_services.h"
#include "launcher_under_x.h"
#include "log_messages.h"
#include "settings_db.h"
#include "window_probe.h"
#include "zip_fixture.h"

namespace kestrove {
namespace {

using namespace std::chrono_literals;
using testing::count_of;
using testing::env_or_fail;
using testing::eventually;
using testing::lines_of;
using testing::pixels;
using testing::Places;
using testing::places_in;
using testing::read_file;
using testing::write_file;
namespace fs = std::filesystem;

const std::string update_line = "Atualização disponível: 1.1.0 → 1.2.0";
const std::string news_line = "Notícias atualizadas (3 item(ns)).";
const std::string stats_line = "Estatísticas do condado atualizadas.";

class PlayerJourney : public testing::LauncherUnderX {
protected:
    PlayerJourney()
    {
        // RedM where the player keeps games, not where the launcher looks.
        fs::remove(app / "redm_path.txt");
        fs::create_directories(redm.parent_path());
        fs::copy_file(fake_bin / "RedM.exe", redm);
        for (const fs::path& data : data_folders) testing::fill_data_folder(data);
        // A TeamSpeak 3 client with the version resource of a real one.
        fs::copy_file(fs::path(env_or_fail("KESTROVE_SOURCE_DIR")) / "tests/platform/fixtures/translated.exe",
                      programs / "TeamSpeak 3 Client" / "ts3client_win64.exe", fs::copy_options::overwrite_existing);
        write_file(new_build, read_file(bin / "kestrove-launcher") + "\nkestrove new build 1.2.0\n");
        services = std::make_unique<testing::DemoServices>(
            root / "demo", bin,
            std::vector<std::string>{"--saltychat", package.archive.string(), "--hold-saltychat", "--offer-update",
                                     "1.2.0", new_build.string()});
    }

    // Each run's start-up jobs have answered: the news, the statistics and the offer.
    bool run_started(std::size_t run) const
    {
        const std::string text = log_text();
        return count_of(text, news_line) == run && count_of(text, stats_line) == run &&
               count_of(text, update_line) == run;
    }

    fs::path redm = root / "jogos" / "RedM" / "RedM.exe";
    // The RedM data folder, and the one beside the executable the player names.
    std::vector<fs::path> data_folders{local / "RedM" / "RedM.app" / "data", redm.parent_path() / "RedM.app" / "data"};
    fs::path roaming = root / "roaming" / "TS3Client";
    fs::path new_build = root / "new-build";
    testing::ZipFixture package = testing::make_zip_fixture("saltychat_package", root / "package");
    std::unique_ptr<testing::DemoServices> services;
};

TEST_F(PlayerJourney, FromNamingRedmToTheUpdatedLauncherEveryFunctionByRealClicks)
{
    const auto with_offer = [](testing::LiveWindow& w) {
        w.model().set_latest_version("1.2.0");
        w.model().set_update_available(true);
    };
    const Places first = places_in(
        [&](auto& w) {
            with_offer(w);
            w.model().set_redm_missing(true);
        },
        {"path_field", "save_button", "redm_dialog"});
    const Places at = places_in(with_offer, {"play_button", "voice_button", "teamspeak_button", "cache_button",
                                             "dash_button", "site_button", "voice_row", "install_button",
                                             "later_button", "update_prompt", "status_row", "footer", "close_box"});
    const Places question = places_in(
        [&](auto& w) {
            with_offer(w);
            QQmlProperty(w.quick(), "cache_confirm_visible").write(true);
        },
        {"cache_confirmation", "confirm_button"});
    const QRect footer = pixels(at.at("footer"));

    // Evening one: the launcher finds no RedM and offers 1.2.0.
    auto launcher = launch(services->trusted());
    ASSERT_TRUE(eventually([&] { return run_started(1); })) << log_text();
    pointer_away();
    ASSERT_NO_FATAL_FAILURE(expect_screenshot("journey-start", {pixels(first.at("redm_dialog"))}));

    // The header drags the window by the pointer's distance.
    const QPoint from = window_position();
    drag({300, 30}, {100, 50});
    ASSERT_TRUE(eventually([&] { return window_position() == from + QPoint(100, 50); }, 5s))
        << "window at " << window_position().x() << "," << window_position().y();

    // The path typed into the dialog and saved: the dialog goes.
    click_on(first, "path_field");
    type(redm.string());
    click_on(first, "save_button");
    ASSERT_TRUE(eventually([&] { return fs::exists(app / "redm_path.txt"); }));
    EXPECT_EQ(read_file(app / "redm_path.txt"), redm.string());
    pointer_away();
    ASSERT_NO_FATAL_FAILURE(expect_screenshot("journey-path-saved", {pixels(at.at("status_row"))}));

    click_on(at, "play_button");
    ASSERT_TRUE(eventually([&] { return lines_of(redm_args).size() == 2; }));
    EXPECT_EQ(lines_of(redm_args), (std::vector<std::string>{"+connect", services->game_address()}));

    click_on(at, "teamspeak_button");
    click_on(at, "dash_button");
    click_on(at, "site_button");
    ASSERT_TRUE(eventually([&] { return lines_of(opened).size() == 3; }));
    EXPECT_EQ(lines_of(opened), (std::vector<std::string>{"ts3server://127.0.0.1?nickname=MAQUINA",
                                                          services->web_root() + "/scoreboard",
                                                          services->web_root() + "/"}));

    // The cache: asked first, then both data folders are cleaned.
    click_on(at, "cache_button");
    pointer_away();
    ASSERT_NO_FATAL_FAILURE(expect_screenshot("journey-cache-question", {}, pixels(question.at("cache_confirmation"))));
    click_on(question, "confirm_button");
    const std::string cleaned = "Cache do RedM limpo: 32 removido(s), 0 já ausente(s). DLSS preservado: true.";
    ASSERT_TRUE(eventually([&] { return count_of(log_text(), cleaned) == 1; })) << log_text();
    for (const fs::path& data : data_folders) EXPECT_EQ(testing::file_listing(data), testing::cleaned_listing(data));
    pointer_away();
    ASSERT_NO_FATAL_FAILURE(expect_screenshot("journey-cache-cleaned", {}, footer));

    // The voice chat: TeamSpeak 3 is there, so only the plugin and the
    // settings. The package's download waits half-way, where the footer
    // shows its status and progress and the busy buttons are dimmed.
    click_on(at, "voice_button");
    const std::string package_request = "GET /apps/SaltyChat_4.1.0.ts3_plugin\n";
    ASSERT_TRUE(eventually([&] { return count_of(services->requests(), package_request) == 1; }));
    pointer_away();
    ASSERT_NO_FATAL_FAILURE(expect_screenshot("journey-voice-download", {footer}));
    services->release_held();
    const std::string preconfigured = "Pré-configuração do TS3 aplicada: apelido 'MAQUINA', servidor '127.0.0.1', "
                                      "sons desativados, whisper silencioso.";
    ASSERT_TRUE(eventually([&] { return count_of(log_text(), preconfigured) == 1; }, 30s)) << log_text();
    ASSERT_NO_FATAL_FAILURE(
        expect_screenshot("journey-voice-installed", {pixels(at.at("voice_row")), pixels(at.at("status_row"))}));

    const fs::path plugins = roaming / "plugins";
    EXPECT_EQ(testing::tree_listing(plugins),
              (std::vector<std::string>{"d saltychat", "f saltychat.version", "f saltychat/icon.png",
                                        "f saltychat_win64.dll"}));
    EXPECT_EQ(read_file(plugins / "saltychat_win64.dll"), package.expected.at(1));
    EXPECT_EQ(read_file(plugins / "saltychat" / "icon.png"), package.expected.at(2));
    EXPECT_EQ(read_file(plugins / "saltychat.version"), "4.1.0");
    // Every row carries the time written into the marker.
    const std::string marker = read_file(app / "ts3_preconfig_done");
    ASSERT_TRUE(marker.starts_with("aplicado em ")) << marker;
    const std::int64_t stamp = std::stoll(marker.substr(12));
    testing::SettingsDb settings(roaming / "settings.db");
    using Rows = std::vector<testing::SettingsRow>;
    EXPECT_EQ(settings.rows("WhisperReceive"), (Rows{{stamp, "PlayNotifySound", "0"}, {stamp, "AutoShowHistory", "0"}}));
    EXPECT_EQ(settings.rows("Notifications"), (Rows{{stamp, "SoundPack", "nosounds"}}));
    EXPECT_EQ(settings.rows("Connecting"), (Rows{{stamp, "LastUsedServer", "127.0.0.1"},
                                                 {stamp, "LastUsedServerNickName", "MAQUINA"},
                                                 {stamp, "LastUsedServerSoundPack", "nosounds"}}));

    // Not tonight: the prompt goes, and the close box ends the evening.
    click_on(at, "later_button");
    pointer_away();
    ASSERT_NO_FATAL_FAILURE(expect_screenshot("journey-update-later", {pixels(at.at("update_prompt"))}));
    click_on(at, "close_box");
    EXPECT_EQ(launcher->wait(20s).exit_status, 0);

    // Evening two: offered again, and accepted. The launcher quits; the
    // update script replaces its copy and starts it again.
    launcher = launch(services->trusted());
    ASSERT_TRUE(eventually([&] { return run_started(2); })) << log_text();
    pointer_away();
    ASSERT_NO_FATAL_FAILURE(
        expect_screenshot("journey-update-offered", {}, pixels(at.at("update_prompt").united(at.at("footer")))));
    click_on(at, "install_button");
    EXPECT_EQ(launcher->wait(60s).exit_status, 0);
    const fs::path installed = bin / "kestrove-launcher";
    ASSERT_TRUE(eventually([&] { return read_file(installed) == read_file(new_build); }, 30s));
    EXPECT_EQ(read_file(temp / "KestroveLauncher" / "KestroveLauncher-1.2.0.exe"), read_file(new_build));
    ASSERT_TRUE(eventually([&] { return count_of(log_text(), testing::started_message()) == 3; }, 30s)) << log_text();
    testing::AdoptedLauncher restarted(find_window(launcher->pid()), installed);
    ASSERT_TRUE(restarted.running());
    ASSERT_TRUE(eventually([&] { return run_started(3); })) << log_text();
    click_on(at, "close_box");
    EXPECT_EQ(restarted.wait(20s), 0);

    // The log tells the evenings step by step; each start-up's jobs answer
    // in an order of their own before the first click.
    const std::string web = services->web_root();
    const std::vector<std::string> steps{
        testing::started_message(),
        "Usando config.json externo.",
        "Caminho manual do RedM salvo: " + redm.string(),
        "RedM iniciado: " + redm.string() + " +connect " + services->game_address(),
        "Abrindo TeamSpeak: ts3server://127.0.0.1?nickname=MAQUINA",
        cleaned,
        "Instalando SaltyChat...",
        "Baixando " + web + "/apps/SaltyChat_4.1.0.ts3_plugin",
        "SaltyChat instalado com sucesso.",
        preconfigured,
        "Launcher encerrado.",
        testing::started_message(),
        "Usando config.json externo.",
        "Baixando " + web + "/apps/KestroveLauncher-1.2.0.exe",
        "Atualização 1.2.0 baixada; launcher será reiniciado.",
        "Launcher encerrado.",
        testing::started_message(),
        "Usando config.json externo.",
        "Launcher encerrado.",
    };
    std::vector<std::string> logged = testing::log_messages(app);
    const auto job = [](const std::string& line) {
        return line == news_line || line == stats_line || line == update_line;
    };
    std::vector<std::string> logged_steps;
    std::ranges::copy_if(logged, std::back_inserter(logged_steps), [&](const auto& line) { return !job(line); });
    EXPECT_EQ(logged_steps, steps);
    // The jobs' lines of each run stand between its configuration line and its first step.
    for (const std::size_t run : {0u, 1u, 2u}) {
        std::size_t config = 0;
        for (std::size_t i = 0, seen = 0; i < logged.size(); ++i)
            if (logged[i] == "Usando config.json externo." && seen++ == run) config = i;
        ASSERT_LT(config + 3, logged.size());
        std::vector<std::string> jobs(logged.begin() + config + 1, logged.begin() + config + 4);
        std::vector<std::string> expected{news_line, stats_line, update_line};
        std::ranges::sort(jobs);
        std::ranges::sort(expected);
        EXPECT_EQ(jobs, expected) << "run " << run + 1;
    }
}

}  // namespace
}  // namespace kestrove

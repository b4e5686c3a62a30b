// The whole launcher process against the demo services, then against the
// same addresses with the services gone.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "default_settings.h"
#include "demo_services.h"
#include "http/http.h"
#include "log_messages.h"
#include "net_environment.h"
#include "process_runner.h"
#include "temp_dir.h"

namespace kestrove {
namespace {

using namespace std::chrono_literals;
using testing::ChildProcess;
using testing::eventually;
using testing::log_messages;
using testing::read_file;
using testing::TempDir;
using testing::write_file;
namespace fs = std::filesystem;

// The exact text the stats cache must hold after the run against the demo services; it is compared
// byte for byte after the online run and again after the offline run, so a run that cannot reach
// the services must leave it as it was.
const std::string demo_stats_json =
    R"({"total_play_time_minutes":7254320.0,"histories_created":1893.0,"money_spent":2487310.75,)"
    R"("deaths":15420.0,"animals_killed":98211.0,"missions_completed":40177.0,"last_update":"2026-05-12 18:00:00"})";

// Returns the variable's value, or throws a runtime_error naming it, so an unset build directory
// fails the fixture's construction instead of building a path from a null pointer.
std::string env_or_fail(const char* name)
{
    const char* value = std::getenv(name);
    if (value == nullptr) throw std::runtime_error(std::string(name) + " is not set");
    return value;
}

// Members are initialized in declaration order, so root exists before bin, state, local and app
// are derived from it, and before the constructor body copies the executable into bin.
class LauncherProcessTest : public ::testing::Test {
protected:
    LauncherProcessTest()
    {
        // A copy of the executable, so its config.json is this test's own.
        fs::create_directories(bin);
        fs::copy_file(fs::path(env_or_fail("KESTROVE_BUILD_DIR")) / "kestrove-launcher", launcher);
    }

    void start_demo()
    {
        // The demo keeps its state under state, where requests.log is read later; bin is where
        // config.json is read and rewritten later.
        demo = std::make_unique<testing::DemoServices>(state, bin);
        web = demo->web_root();
        game = demo->game_address();
        // Trusting the demo CA lets the test's own HTTPS fetch of the served news succeed.
        net.trust(demo->ca());
    }

    // Runs the launcher until every expected line is in its log (bounded), then ends it.
    void run_launcher_until(const std::vector<std::string>& expected)
    {
        // HOME and LOCALAPPDATA point into the temporary root, so caches and the log land under
        // app, the directory log_messages reads; the offscreen platform needs no display.
        ChildProcess launcher_process({launcher.string()}, {{"HOME", (root / "home").string()},
                                                            {"LOCALAPPDATA", local.string()},
                                                            {"QT_QPA_PLATFORM", "offscreen"},
                                                            {"XDG_RUNTIME_DIR", root.path().string()}});
        const bool seen = eventually(
            [&] {
                const auto lines = log_messages(app);
                return std::ranges::all_of(expected, [&](const std::string& line) {
                    // A line counts only once it appears more often than in the before snapshot,
                    // so lines left by an earlier run do not satisfy this one: with one copy
                    // already in before, two are needed.
                    return std::ranges::count(lines, line) > std::ranges::count(before, line);
                });
            },
            20s);
        // Read before the kill, only to say in the failure message whether the launcher had
        // already exited.
        const bool ended_by_itself = !launcher_process.running();
        launcher_process.kill();
        const auto ended = launcher_process.wait(10s);
        std::string logged;
        for (const auto& line : log_messages(app)) logged += line + "\n";
        // A fatal assertion here returns only from this helper; the test wraps each call in
        // ASSERT_NO_FATAL_FAILURE to stop there too.
        ASSERT_TRUE(seen) << "expected lines missing from the log"
                          << (ended_by_itself ? " (the launcher had ended by itself)" : "") << ":\n"
                          << logged << ended.err;
    }

    // The lines this run added to the log.
    std::vector<std::string> new_lines()
    {
        auto lines = log_messages(app);
        // Assumes the log only grows, keeping earlier lines first; the snapshot is then refreshed
        // so the next run is measured against the whole current log.
        lines.erase(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(before.size()));
        before = log_messages(app);
        return lines;
    }

    std::vector<std::string> sorted(std::vector<std::string> lines)
    {
        // Sorting lets the job lines be compared as a set, whatever order they were logged in.
        std::ranges::sort(lines);
        return lines;
    }

    testing::NetEnvironment net;
    TempDir root;
    fs::path bin = root / "bin";
    fs::path launcher = bin / "kestrove-launcher";
    fs::path state = root / "demo";
    fs::path local = root / "local";
    fs::path app = local / "KestroveLauncher";
    std::unique_ptr<testing::DemoServices> demo;
    std::string web;
    std::string game;
    std::vector<std::string> before;
};

TEST_F(LauncherProcessTest, FetchesFromTheServicesThenKeepsItsCachesWhenTheyAreGone)
{
    ASSERT_NO_FATAL_FAILURE(start_demo());
    const std::string news_line = "Notícias atualizadas (3 item(ns)).";
    const std::string stats_line = "Estatísticas do condado atualizadas.";
    // The demo services publish the manifest of 1.1.0.
    const std::string version_line = "Launcher atualizado (local " + std::string(settings::launcher_version) + ", remota 1.1.0).";
    ASSERT_NO_FATAL_FAILURE(run_launcher_until({news_line, stats_line, version_line}));

    // The news are kept exactly as served; the totals in their own form.
    auto served = http::fetch_text({.method = "GET", .url = web + "/launcher/news.json", .headers = {}, .body = {}},
                                   {.timeout = 5s, .https_redirects_only = true});
    ASSERT_TRUE(served) << served.error().description;
    const fs::path cache = app / "cache";
    EXPECT_EQ(read_file(cache / "news.json"), *served);
    EXPECT_EQ(read_file(cache / "stats.json"), demo_stats_json);
    const std::string requests = read_file(state / "requests.log");
    // The request log shows the server status was read with a GET and the stats with a POST.
    EXPECT_NE(requests.find("GET /dynamic.json\n"), std::string::npos) << requests;
    EXPECT_NE(requests.find("POST /backend/player/characters.php\n"), std::string::npos) << requests;
    const auto first = new_lines();
    ASSERT_GE(first.size(), 2u);
    EXPECT_EQ(first[0], testing::started_message());
    EXPECT_EQ(first[1], "Usando config.json externo.");
    // After the banner and the config line, exactly the three update lines remain, in any order.
    EXPECT_EQ(sorted({first.begin() + 2, first.end()}), sorted({news_line, stats_line, version_line}));

    // The services go away; the configuration still names their addresses.
    const std::string config = read_file(bin / "config.json");
    demo->stop();
    write_file(bin / "config.json", config);
    const std::string news_before = read_file(cache / "news.json");

    // Each job must report its own failure naming the URL it tried; the server status is read over
    // plain http from the game address.
    const std::vector<std::string> offline = {
        "Notícias indisponíveis: Falha ao buscar notícias: error sending request for url (" + web +
            "/launcher/news.json)",
        "Estatísticas indisponíveis: Falha ao buscar estatísticas: error sending request for url (" + web +
            "/backend/player/characters.php)",
        "Status do servidor indisponível: Servidor offline ou inacessível: error sending request for url (http://" +
            game + "/dynamic.json)",
    };
    ASSERT_NO_FATAL_FAILURE(run_launcher_until(offline));
    const auto second = new_lines();
    ASSERT_GE(second.size(), 2u);
    EXPECT_EQ(second[0], testing::started_message());
    EXPECT_EQ(second[1], "Usando config.json externo.");
    EXPECT_EQ(sorted({second.begin() + 2, second.end()}), sorted(offline));
    EXPECT_EQ(read_file(cache / "news.json"), news_before);
    EXPECT_EQ(read_file(cache / "stats.json"), demo_stats_json);
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(cache)) files.push_back(entry.path().filename().string());
    // Only the two caches remain: no partial or temporary file is left beside them.
    EXPECT_EQ(sorted(files), (std::vector<std::string>{"news.json", "stats.json"}));
}

}  // namespace
}  // namespace kestrove

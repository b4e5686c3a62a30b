/*
 * Tests the launcher's self-update against a local HTTPS test server. check_for_update fetches a
 * manifest, compares its version with settings::launcher_version and keeps a newer one in a shared
 * PendingUpdate. apply_update downloads the executable, verifies its SHA-256, writes a script and
 * starts it through an injected UpdateSystem. Each fixture points TMPDIR and the log into its own
 * temp directory. Results reach the RecordedWindow only when its fake loop runs the pending
 * deliveries, so each check or apply runs the loop before anything is asserted.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <initializer_list>
#include <tuple>
#include <optional>
#include <string>
#include <vector>

#include "default_settings.h"
#include "env_override.h"
#include "installer/download.h"
#include "jobs/version_check_job.h"
#include "log/log.h"
#include "log_messages.h"
#include "records/version.h"
#include "temp_dir.h"
#include "update/self_update.h"
#include "update/update_script.h"
#include "window/ui_bridge.h"
#include "update_fixture.h"

namespace kestrove {
namespace {

namespace fs = std::filesystem;
using testing::EnvOverride;
using testing::LoopbackHttps;
using testing::ProgressReport;
using testing::RecordedWindow;
using testing::Response;
using testing::TempDir;
using testing::TestServer;

// The digest key is left out when sha is nullopt, for manifests without one; values go through
// json_quote so odd characters reach the parser intact, e.g. ("1.2", "u", nullopt) gives
// {"version":"1.2","downloadUrl":"u"}.
std::string manifest_json(const std::string& version, const std::string& url, const std::optional<std::string>& sha)
{
    std::string json = "{\"version\":" + testing::json_quote(version) + ",\"downloadUrl\":" + testing::json_quote(url);
    if (sha) json += ",\"sha256\":" + testing::json_quote(*sha);
    return json + "}";
}

class SelfUpdateTest : public ::testing::Test {
protected:
    SelfUpdateTest()
    {
        // TMPDIR is redirected so downloads and scripts land under the test's own directory.
        env.set("TMPDIR", (dir / "tmp").string());
        fs::create_directory(dir / "tmp");
        init_log(dir / "app");
    }

    // The log lines written since the last call.
    std::vector<std::string> new_log_lines()
    {
        auto all = testing::log_messages(dir / "app");
        // Skips the lines already returned; the log is only appended to, so the saved count stays
        // a valid offset.
        std::vector<std::string> fresh(all.begin() + static_cast<std::ptrdiff_t>(seen_lines_), all.end());
        seen_lines_ = all.size();
        return fresh;
    }

    LoopbackHttps https;
    TestServer& server = https.server;
    TempDir dir;
    EnvOverride env;
    RecordedWindow ui;
    SharedPendingUpdate pending = std::make_shared<PendingUpdate>();

private:
    std::size_t seen_lines_ = 0;
};

class VersionCheckTest : public SelfUpdateTest {
protected:
    // A default config with only updateUrl replaced; running the pending deliveries afterwards is
    // what brings the result to the window.
    void check(const std::string& update_url)
    {
        auto config = std::make_shared<LauncherConfig>(default_config());
        config->updateUrl = update_url;
        check_for_update(config, pending, ui.weak);
        ui.loop->run_pending();
    }
};

// The check's wait is its parameter (the real one is pinned with the other
// requests' in the job tests): a silent server ends it silently.
TEST_F(VersionCheckTest, ASilentServerEndsTheCheckSilentlyOnceItsTimeOutRunsOut)
{
    Response silent;
    silent.hang = true;
    server.route("/manifest.json", silent);
    auto config = std::make_shared<LauncherConfig>(default_config());
    config->updateUrl = server.url("/manifest.json");
    const auto start = std::chrono::steady_clock::now();
    check_for_update(config, pending, ui.weak, std::chrono::milliseconds(500));
    // Long before the 10 s of the real check, or a client's default 30 s.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(8));
    ui.loop->run_pending();
    // One request only: the timed-out check is not retried.
    EXPECT_EQ(server.requests().size(), 1u);
    EXPECT_TRUE(new_log_lines().empty());
    EXPECT_FALSE(pending->get());
    EXPECT_FALSE(ui.window->update_available());
}

// The served versions around our own, "1.1.0" giving 1.1.0, 1.1, 1.1.0.0,
// v1.1.0, 1.0.9 and 0.9 (not newer) and 1.1.1, 1.2, 2 and 1.2.0-beta.
TEST_F(VersionCheckTest, ComparesTheServedVersionWithOurOwn)
{
    const std::string exe_url = server.url("/KestroveLauncher.exe");
    const std::string ours(settings::launcher_version);
    std::vector<std::uint32_t> part = parse_version(ours);
    // Pads to three parts so "1.1" is compared as 1.1.0 when the nearby versions are built.
    part.resize(std::max<std::size_t>(part.size(), 3));
    const auto [major, minor, patch] = std::tuple(part[0], part[1], part[2]);
    // Joins numbers with dots, e.g. {1, 2} gives "1.2".
    const auto text = [](std::initializer_list<std::uint32_t> parts) {
        std::string joined;
        for (const std::uint32_t p : parts) joined += (joined.empty() ? "" : ".") + std::to_string(p);
        return joined;
    };
    struct Case {
        std::string version;
        bool offered;
    };
    // Once a newer one is offered it stays pending: those come last.
    std::vector<Case> cases = {
        {ours, false},
        {patch == 0 ? text({major, minor}) : ours, false},
        {ours + ".0", false},
        {"v" + ours, false},
        {patch > 0   ? text({major, minor, patch - 1})
         : minor > 0 ? text({major, minor - 1, 9})
                     : text({major - 1, 9}),
         false},
    };
    // "0.9" is older only while major is above zero.
    if (major > 0) cases.push_back({"0.9", false});
    // Newer cases go last because the pending manifest is never cleared between cases, so a
    // not-offered case after them would still see one held.
    cases.insert(cases.end(), {{text({major, minor, patch + 1}), true},
                               {text({major, minor + 1}), true},
                               {text({major + 1}), true},
                               {text({major, minor + 1, 0}) + "-beta", true}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        server.route("/manifest.json", Response::json(manifest_json(c.version, exe_url, "ab12")));
        check(server.url("/manifest.json"));
        if (c.offered) {
            EXPECT_EQ(new_log_lines(), std::vector<std::string>{"Atualização disponível: " + ours + " → " + c.version});
            EXPECT_EQ(pending->get(), (VersionManifest{c.version, exe_url, "ab12"}));
            EXPECT_TRUE(ui.window->update_available()) << c.version;
            EXPECT_EQ(ui.window->latest_version(), c.version);
        } else {
            EXPECT_EQ(new_log_lines(),
                      std::vector<std::string>{"Launcher atualizado (local " + ours + ", remota " + c.version + ")."});
            EXPECT_FALSE(pending->get()) << c.version;
            EXPECT_FALSE(ui.window->update_available()) << c.version;
        }
        // Clears the flag so the next case's result is read fresh.
        ui.window->set_update_available(false);
    }
}

TEST_F(VersionCheckTest, NewerManifestReplacesTheOneHeldAndMayLackItsDigest)
{
    const std::string exe_url = server.url("/KestroveLauncher.exe");
    // The two responses are served in turn to the two checks.
    server.route("/manifest.json", {Response::json(manifest_json("1.2", exe_url, "ab12")),
                                    Response::json(manifest_json("1.3", exe_url, std::nullopt))});
    check(server.url("/manifest.json"));
    check(server.url("/manifest.json"));
    // A manifest without a digest is held with an empty one.
    EXPECT_EQ(pending->get(), (VersionManifest{"1.3", exe_url, ""}));
    EXPECT_EQ(ui.window->latest_version(), "1.3");
}

TEST_F(VersionCheckTest, FailuresAndForbiddenVersionsPassInSilence)
{
    TestServer plain = TestServer::http();
    plain.route("/manifest.json", Response::json(manifest_json("9.0", plain.url("/x.exe"), "ab")));
    const std::string exe_url = server.url("/x.exe");
    server.route("/blank", Response::json(manifest_json("1.2 .0", exe_url, "ab")));
    server.route("/slash", Response::json(manifest_json("1.2/0", exe_url, "ab")));
    server.route("/backslash", Response::json(manifest_json("1.2\\0", exe_url, "ab")));
    server.route("/quote", Response::json(manifest_json("1.2\"0", exe_url, "ab")));
    server.route("/ampersand", Response::json(manifest_json("1.2&0", exe_url, "ab")));
    server.route("/percent", Response::json(manifest_json("1.2%PATH%", exe_url, "ab")));
    server.route("/accent", Response::json(manifest_json("1.2é", exe_url, "ab")));
    server.route("/missing", Response{404, "Not Found", {}, "{}"});
    server.route("/not-json", Response::json("<html>"));
    server.route("/no-url", Response::json(R"({"version":"9.0"})"));
    // An HTTPS manifest that redirects to plain HTTP must not be followed.
    server.route("/to-http", Response::redirect(plain.url("/manifest.json")));

    for (const char* path : {"/blank", "/slash", "/backslash", "/quote", "/ampersand", "/percent", "/accent",
                             "/missing", "/not-json", "/no-url", "/to-http"})
        check(server.url(path));
    check(plain.url("/manifest.json"));
    // An upper-case scheme is refused as well, not just the lower-case one.
    check("HTTP://" + plain.authority() + "/manifest.json");

    EXPECT_TRUE(new_log_lines().empty());
    EXPECT_FALSE(pending->get());
    EXPECT_FALSE(ui.window->update_available());
    EXPECT_EQ(ui.loop->pending(), 0u);
    // No connection on the plain server proves that neither the redirect nor either HTTP URL
    // reached it.
    EXPECT_EQ(plain.connections(), 0);
}

// The system seen by apply_update: a pretend executable in a folder of the
// test, and a script start that is only recorded.
class ApplyUpdateTest : public SelfUpdateTest {
public:
    ApplyUpdateTest()
    {
        testing::write_file(current_exe, "old launcher");
        // Captures this, so a case that changes current_exe changes what the update sees.
        system.running_executable = [this]() -> std::expected<fs::path, std::string> { return current_exe; };
        system.process_id = [] { return 4242u; };
        // Records the script instead of starting it; start_result, default-constructed, means
        // success.
        system.start_script = [this](const platform::UpdateScript& update) -> std::expected<void, std::string> {
            started.push_back(update);
            return start_result;
        };
        server.route("/KestroveLauncher.exe", Response{200, "OK", {}, new_exe});
    }

    // Runs the worker as the handler would, then the deliveries.
    void apply(const std::string& version, const std::optional<std::string>& sha)
    {
        // Sets what the install handler sets, so tests can see which results clear these flags.
        ui.window->set_busy(true);
        ui.window->set_progress_visible(true);
        const VersionManifest manifest{version, server.url("/KestroveLauncher.exe"), sha.value_or("")};
        // apply_update runs synchronously here; its result is posted like the worker's, then
        // delivered by run_pending.
        post_update_result(ui.weak, apply_update(manifest, ui.progress(), system));
        ui.loop->run_pending();
    }

    fs::path downloads() const { return dir / "tmp" / "KestroveLauncher"; }

    const std::string new_exe = testing::test_body(300'000);
    const std::string new_digest = testing::sha256_hex(new_exe);
    fs::path current_exe = dir / "install" / "KestroveLauncher.exe";
    UpdateSystem system;
    std::vector<platform::UpdateScript> started;
    std::expected<void, std::string> start_result;
};

TEST_F(ApplyUpdateTest, VerifiedDownloadWritesTheScriptStartsItAndQuits)
{
    // An upper-case digest must still match the lower-case one computed from the body.
    apply("1.2.0-beta", testing::to_upper_ascii(new_digest));

    const fs::path target = downloads() / "KestroveLauncher-1.2.0-beta.exe";
    const fs::path script = downloads() / "apply-update.cmd";
    EXPECT_EQ(testing::read_file(target), new_exe);
    // The script must carry the injected process id 4242 and both executable paths.
    EXPECT_EQ(testing::read_file(script), update_script_text(4242, target, current_exe));
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].script, script);
    EXPECT_EQ(started[0].process_id, 4242u);
    EXPECT_EQ(started[0].new_exe, target);
    EXPECT_EQ(started[0].current_exe, current_exe);

    ASSERT_GE(ui.reports.size(), 2u);
    // The download's reports name the update; 300,000 bytes are 0.3 MB.
    for (std::size_t n = 0; n + 1 < ui.reports.size(); ++n)
        EXPECT_TRUE(ui.reports[n].text.starts_with("Baixando atualização... ")) << ui.reports[n].text;
    // The last download report is 70 %; the applying step that follows is 90 %.
    EXPECT_EQ(ui.reports[ui.reports.size() - 2], (ProgressReport{70.0f, "Baixando atualização... 0.3 MB de 0.3 MB"}));
    EXPECT_EQ(ui.reports.back(), (ProgressReport{90.0f, "Aplicando atualização..."}));
    // Success quits the event loop and changes nothing else.
    EXPECT_TRUE(ui.loop->quit_requested());
    // On success busy and progress stay as they were, since the launcher only quits.
    EXPECT_TRUE(ui.window->busy());
    EXPECT_TRUE(ui.window->progress_visible());
    EXPECT_EQ(new_log_lines(), (std::vector<std::string>{"Baixando " + server.url("/KestroveLauncher.exe"),
                                                         "Atualização 1.2.0-beta baixada; launcher será reiniciado."}));
}

TEST_F(ApplyUpdateTest, EveryFailureIsShownAndNothingUnverifiedIsStarted)
{
    struct Case {
        const char* name;
        std::function<void(ApplyUpdateTest&)> arrange;
        std::optional<std::string> sha;
        std::string error;
        bool script_written;
    };
    // Shared by two cases: a missing digest is refused as a mismatch, never skipped.
    const std::string mismatch = "Arquivo baixado falhou na verificação SHA-256 e foi descartado.";
    const Case cases[] = {
        {"digest differs", [](ApplyUpdateTest&) {}, testing::sha256_hex("other"), mismatch, false},
        {"no digest in the manifest", [](ApplyUpdateTest&) {}, std::nullopt, mismatch, false},
        {"executable unknown",
         [](ApplyUpdateTest& t) {
             t.system.running_executable = []() -> std::expected<fs::path, std::string> {
                 return std::unexpected("No such file or directory (os error 2)");
             };
         },
         new_digest, "Exe atual não localizado: No such file or directory (os error 2)", false},
        {"protected folder", [](ApplyUpdateTest& t) { t.current_exe = "/sys/KestroveLauncher.exe"; }, new_digest,
         "Sem permissão de escrita na pasta do launcher (/sys): Permission denied (os error 13)", false},
        {"script cannot be written",
         [](ApplyUpdateTest& t) { fs::create_directories(t.downloads() / "apply-update.cmd" / "x"); }, new_digest,
         "Falha ao criar script: Is a directory (os error 21)", false},
        {"script cannot be started",
         [](ApplyUpdateTest& t) { t.start_result = std::unexpected("Permission denied (os error 13)"); }, new_digest,
         "Falha ao agendar atualização: Permission denied (os error 13)", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the downloads folder so files from the last case cannot make this one pass.
        fs::remove_all(downloads());
        started.clear();
        ui.reports.clear();
        c.arrange(*this);
        apply("1.2.0", c.sha);

        EXPECT_FALSE(ui.window->busy());
        EXPECT_FALSE(ui.window->progress_visible());
        EXPECT_EQ(ui.window->status_text(), "Falha na atualização: " + c.error);
        EXPECT_FALSE(ui.loop->quit_requested());
        // Only the start failure comes after the script is written; every earlier failure leaves
        // no script.
        EXPECT_EQ(fs::is_regular_file(downloads() / "apply-update.cmd"), c.script_written);
        if (!c.script_written) EXPECT_TRUE(started.empty());
        // The installed executable keeps its old content in every failure.
        EXPECT_EQ(testing::read_file(dir / "install" / "KestroveLauncher.exe"), "old launcher");
        if (c.error == mismatch) {
            EXPECT_FALSE(fs::exists(downloads() / "KestroveLauncher-1.2.0.exe"));
            // A failed digest must stop before the applying report is made.
            EXPECT_NE(ui.reports.back().text, "Aplicando atualização...");
        }
        // No log line announcing an update may appear after a failure.
        for (const std::string& line : new_log_lines()) EXPECT_FALSE(line.starts_with("Atualização ")) << line;
        // Restore the parts a case changed.
        current_exe = dir / "install" / "KestroveLauncher.exe";
        // Re-installed because the "executable unknown" case replaced it.
        system.running_executable = [this]() -> std::expected<fs::path, std::string> { return current_exe; };
        start_result = {};
    }
}

}  // namespace
}  // namespace kestrove

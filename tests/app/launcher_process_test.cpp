/*
 * Runs a copy of the launcher executable as a child process and checks how it ends in four cases:
 * with no display, offscreen until killed, with its window closed under Xvfb, and with its window
 * closed while its startup jobs wait on servers that never answer. Each test works through the
 * fixture's copy, which supplies the executable path, an environment for a Qt platform name, the
 * config path and the log read back after the run. The checks cover the exit status, stderr and
 * the exact byte layout of the log's lines.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "launcher_copy.h"
#include "log_messages.h"
#include "loopback_config.h"
#include "process_runner.h"
#include "test_certificates.h"
#include "test_server.h"

namespace kestrove {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::ChildProcess;
using testing::eventually;

class LauncherProcess : public ::testing::Test {
protected:
    fs::path launcher() const { return copy.launcher(); }
    auto environment(const std::string& platform) const { return copy.environment(platform); }
    std::string log() const { return copy.log(); }

    // gtest builds a new fixture for each test, so each test gets its own copy, and launcher,
    // environment and log all refer to that one run.
    testing::LauncherCopy copy;
};

TEST_F(LauncherProcess, WithoutADisplayEndsWithStatusOneAndTheError)
{
    auto env = environment("xcb");
    // Both display variables are cleared, so the xcb platform is given no display to open.
    env["DISPLAY"] = std::nullopt;
    env["WAYLAND_DISPLAY"] = std::nullopt;
    const auto result = testing::run_process({launcher().string()}, env);
    EXPECT_EQ(result.exit_status, 1) << result.err;
    EXPECT_NE(result.err.find("Error: "), std::string::npos) << result.err;
    const std::string text = log();
    // The log ends with the banner and the configuration line.
    const std::string started = testing::started_message();
    // Each log line is a 19-character prefix, a space, the message and a newline. With a started
    // message of n characters, the first line is 20 + n + 1 bytes, and the second line is 19 + 29
    // bytes, which is the 20 + 28 here.
    ASSERT_EQ(text.size(), 20 + started.size() + 1 + 20 + 28u) << text;
    EXPECT_EQ(text.substr(19, started.size() + 2), " " + started + "\n");
    // 20 + n + 1 is where the second line starts, and the extra 19 skips its prefix.
    EXPECT_EQ(text.substr(20 + started.size() + 1 + 19), " Usando config.json externo.\n");
}

TEST_F(LauncherProcess, RunsOffscreenUntilItIsEnded)
{
    ChildProcess child({launcher().string()}, environment("offscreen"));
    // Killing the launcher before the log line appears would test a process that had not finished
    // starting.
    ASSERT_TRUE(eventually([&] { return log().find("iniciado.") != std::string::npos; }));
    EXPECT_TRUE(child.running());
    child.kill();
    // A killed launcher must not report an error on stderr.
    EXPECT_EQ(child.wait().err.find("Error"), std::string::npos);
}

TEST_F(LauncherProcess, ClosingTheWindowEndsWithStatusZeroAfterTheClosingLine)
{
    testing::XvfbServer x;
    testing::ProcessResult result;
    // Two outcomes come back, the one run_and_close returns and the one it writes into result, and
    // status 0 is required of both.
    const auto closed = copy.run_and_close(x, result);
    ASSERT_EQ(closed.exit_status, 0) << closed.err;
    EXPECT_EQ(result.exit_status, 0) << result.err;
    const std::string text = log();
    ASSERT_GE(text.size(), 21u);
    // " Launcher encerrado.\n" is 21 bytes, so this compares the last line after its 19-character
    // prefix.
    EXPECT_EQ(text.substr(text.size() - 21), " Launcher encerrado.\n");
}

// The four jobs wait on servers that take their requests and never answer.
// Closing the window ends the process at once: a launcher that waited for
// its jobs would end only as they give up, the news' 8 s after its request,
// the statistics' 30 s.
TEST_F(LauncherProcess, ClosingTheWindowWhileTheJobsWaitOnASilentServerEndsAtOnce)
{
    // The HTTPS server presents the loopback certificate, and the CA that signed it is handed to
    // the launcher through SSL_CERT_FILE.
    const testing::TestCertificates certificates;
    testing::TestServer web = testing::TestServer::https(certificates.loopback());
    testing::TestServer game = testing::TestServer::http();
    testing::Response silent;
    silent.hang = true;
    for (const char* path : {"/news.json", "/stats", "/version.json"}) web.route(path, silent);
    game.route("/dynamic.json", silent);
    std::string config = testing::loopback_config();
    // If the config lacks one of these strings, find returns npos and replace throws
    // std::out_of_range, which fails the test.
    for (const char* path : {"/news.json", "/stats", "/version.json"}) {
        const std::string closed = std::string("https://127.0.0.1:9") + path;
        config.replace(config.find(closed), closed.size(), web.url(path));
    }
    const std::string closed_game = R"("serverAddress": "127.0.0.1:9")";
    config.replace(config.find(closed_game), closed_game.size(), R"("serverAddress": ")" + game.authority() + "\"");
    testing::write_file(copy.config(), config);

    testing::XvfbServer x;
    auto env = environment("xcb");
    env["DISPLAY"] = x.display();
    env["SSL_CERT_FILE"] = certificates.ca_file().string();
    env["CURL_CA_BUNDLE"] = std::nullopt;
    // The proxy variables are cleared so the jobs' requests go straight to the loopback servers.
    for (const char* proxy : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
        env[proxy] = std::nullopt;
    ChildProcess launcher_process({launcher().string()}, env);
    // Closing the window counts only once all four jobs are stuck: three requests at the web
    // server and one at the game server.
    ASSERT_TRUE(eventually([&] { return web.requests().size() == 3 && game.requests().size() == 1; }, 60s))
        << "the jobs' requests did not all arrive: " << web.requests().size() << " + " << game.requests().size();

    const testing::ProcessResult closer = testing::run_process(
        {"/usr/bin/python3", (testing::source_dir() / "tests/support/x11_close_window.py").string(),
         "Kestrove Launcher", "40"},
        {{"DISPLAY", x.display()}}, 60s);
    ASSERT_EQ(closer.exit_status, 0) << closer.err;
    // The clock starts after the closer has exited, so it measures only how long the launcher
    // takes to end.
    const auto closed_at = std::chrono::steady_clock::now();
    const testing::ProcessResult ended = launcher_process.wait(60s);
    const auto took = std::chrono::steady_clock::now() - closed_at;

    EXPECT_EQ(ended.exit_status, 0) << ended.err;
    EXPECT_LT(took, 8s);
    const std::string text = log();
    ASSERT_GE(text.size(), 21u);
    EXPECT_EQ(text.substr(text.size() - 21), " Launcher encerrado.\n");
    EXPECT_EQ(text.find("indisponíveis"), std::string::npos) << text;
    // "indisponível" is not a substring of "indisponíveis", so both forms are checked. Neither may
    // appear, which shows no job reported a failure before the process ended.
    EXPECT_EQ(text.find("indisponível"), std::string::npos) << text;
}

}  // namespace
}  // namespace kestrove

/*
 * Tests the game-server status job against the fixture's plain HTTP server. fetch_server_status
 * asks the given address for /dynamic.json and posts a result, and deliver() applies that result
 * to the window's status text and online flag. A successful answer shows players over slots and
 * logs nothing. Each failure shows the offline badge and logs one line that names its cause. One
 * case waits on the real clock for the job's ten-second time-out.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "job_fixture.h"
#include "jobs/server_status_job.h"
#include "records/records.h"

namespace kestrove {
namespace {

using namespace std::chrono_literals;
using testing::Response;

class ServerStatusJobTest : public testing::JobTest {
protected:
    // Runs the job on the test thread with a bare host:port address, then delivers its result.
    void run_job(std::string address)
    {
        fetch_server_status(std::move(address), weak);
        deliver();
    }
};

TEST_F(ServerStatusJobTest, ShowsPlayersOnline)
{
    // Each document with the status it must produce: the slot count may be a string, a player
    // count above the slots is shown as is, and a two-number array is read by position, its second
    // number expected to come out as 1, which is 4294967297 less 2^32.
    const struct {
        const char* document;
        const char* status;
    } cases[] = {
        {R"({"clients":12,"sv_maxclients":64,"hostname":"KESTROVE"})", "12 / 64 jogadores online"},
        {R"({"clients":12,"sv_maxclients":"64"})", "12 / 64 jogadores online"},
        {R"({"clients":80,"sv_maxclients":64})", "80 / 64 jogadores online"},
        {R"([0,4294967297])", "0 / 1 jogadores online"},
    };
    for (const auto& c : cases) {
        game.route("/dynamic.json", Response::json(c.document));
        // Clears the status, so each case's text comes from its own run.
        window->set_server_status("");
        run_job(game.authority());
        EXPECT_EQ(window->server_status(), c.status) << c.document;
        EXPECT_TRUE(window->server_online()) << c.document;
    }
    // The address gets the /dynamic.json path appended, and the request carries the launcher's
    // User-Agent.
    EXPECT_EQ(game.requests().at(0).target, "/dynamic.json");
    EXPECT_EQ(game.requests().at(0).header("User-Agent"), "KestroveLauncher/1.0");
    EXPECT_TRUE(log().empty());
}

TEST_F(ServerStatusJobTest, EveryFailureShowsOfflineAndLogsItsCause)
{
    game.route("/bad/dynamic.json", Response::json(R"({"clients":3})"));
    game.route("/null/dynamic.json", Response::json(R"({"clients":3,"sv_maxclients":8,"hostname":null})"));
    game.route("/missing/dynamic.json", Response::json("{}", 404, "Not Found"));
    Response cut = Response::json(R"({"clients":)");
    cut.content_length = std::optional<std::uint64_t>(20);
    game.route("/cut/dynamic.json", cut);
    const std::string closed = "127.0.0.1:1";

    // A path prefix on the address selects a route on the game server, and the two
    // unexpected-answer lines take their cause from read_server_dynamic itself. The cut body is 11
    // bytes against a promised 20, leaving 9 to read, and the address with a space fails while the
    // request is being built.
    const struct {
        std::string address;
        std::string logged;
    } cases[] = {
        {game.authority() + "/bad",
         "Resposta inesperada do servidor: " + read_server_dynamic(R"({"clients":3})").error()},
        {game.authority() + "/null", "Resposta inesperada do servidor: " +
                                         read_server_dynamic(R"({"clients":3,"sv_maxclients":8,"hostname":null})").error()},
        {game.authority() + "/missing", "Servidor offline ou inacessível: HTTP status client error (404 Not Found) for url "
                                        "(http://" + game.authority() + "/missing/dynamic.json)"},
        {game.authority() + "/cut", "Falha ao ler resposta: transfer closed with 9 bytes remaining to read"},
        {closed, "Servidor offline ou inacessível: error sending request for url (http://127.0.0.1:1/dynamic.json)"},
        {"servidor kestrove:30120", "Servidor offline ou inacessível: builder error"},
    };
    std::vector<std::string> expected_log;
    for (const auto& c : cases) {
        window->set_server_status("");
        // Online is set to true first, so the run itself must turn it off.
        window->set_server_online(true);
        run_job(c.address);
        // Every cause is logged under one shared prefix.
        expected_log.push_back("Status do servidor indisponível: " + c.logged);
        EXPECT_EQ(log(), expected_log) << c.address;
        EXPECT_EQ(window->server_status(), "servidor offline") << c.address;
        EXPECT_FALSE(window->server_online()) << c.address;
    }
}

// The one case on the real clock: a silent server is given its ten seconds.
TEST_F(ServerStatusJobTest, SilentServerGoesOfflineAfterTenSeconds)
{
    Response silent;
    silent.hang = true;
    game.route("/dynamic.json", silent);
    const auto start = std::chrono::steady_clock::now();
    // Detached, so the test thread can drive the loop while the job waits on its own thread.
    std::thread([address = game.authority(), w = weak] { fetch_server_status(address, w); }).detach();
    // No delivery may arrive within the first 9 s.
    EXPECT_FALSE(loop->wait_for_tasks(1, 9s));
    EXPECT_EQ(window->server_status(), "");  // no badge while the job waits
    // Then runs deliveries until a status appears, allowing up to 10 s more.
    ASSERT_TRUE(loop->run_until([&] { return !window->server_status().empty(); }, 10s));
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(window->server_status(), "servidor offline");
    EXPECT_GE(took, 10s);
    // Seconds after the time-out on a loaded machine, long before a wait of 20 or 30 s.
    EXPECT_LT(took, 15s);
    EXPECT_EQ(log(), (std::vector<std::string>{"Status do servidor indisponível: Servidor offline ou inacessível: "
                                               "error sending request for url (http://" + game.authority() +
                                               "/dynamic.json)"}));
}

}  // namespace
}  // namespace kestrove

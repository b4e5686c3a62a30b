// Requests through a proxy end as they end direct, but for the proxy's own
// failures, which are failures to connect: a real squid on loopback, and the
// test server's CONNECT mode where a timing must be exact.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "http/http.h"
#include "http_printers.h"
#include "installer/download.h"
#include "net_environment.h"
#include "squid_proxy.h"
#include "temp_dir.h"
#include "test_certificates.h"
#include "test_server.h"
#include "update_fixture.h"

namespace kestrove {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using http::Failure;
using http::FailureStep;
using testing::NetEnvironment;
using testing::Response;
using testing::SquidProxy;
using testing::TestCertificates;
using testing::TestServer;
using Clock = std::chrono::steady_clock;

// Every fetch goes through this bodiless GET, so a direct run and a proxied run of one URL differ
// only by the proxy environment variables.
http::Request get(std::string url) { return {.method = "GET", .url = std::move(url), .headers = {}, .body = {}}; }
// Only the timeout varies between calls. Every test passes https_redirects_only as true, so direct
// and proxied runs use identical options.
http::ClientOptions within(std::chrono::milliseconds timeout)
{
    return {.timeout = timeout, .https_redirects_only = true};
}

// The tests expect a fetch of this response to fail only after its whole timeout has run, as a
// send-step failure with no headers.
Response silent()
{
    Response response;
    response.hang = true;
    return response;
}

// The single failure expected whenever no answer of the server's arrived: a timeout, a proxy
// refusal or an unreachable proxy. The requested URL is embedded verbatim, so messages must match
// exactly.
Failure not_sent(const std::string& url) { return {FailureStep::send, "error sending request for url (" + url + ")"}; }

// Pairs the result with elapsed time, so a test can tell a timeout (took at least the timeout)
// from a prompt refusal.
struct Fetched {
    std::expected<std::string, Failure> result;
    Clock::duration took;
};

// steady_clock keeps the measured duration independent of wall-clock changes.
Fetched timed_fetch(const std::string& url, std::chrono::milliseconds timeout)
{
    const auto start = Clock::now();
    auto result = http::fetch_text(get(url), within(timeout));
    return {std::move(result), Clock::now() - start};
}

// What a stream saw of the answer before it failed or ended.
struct Streamed {
    std::expected<void, Failure> result;
    std::vector<http::StreamHeaders> headers;
    std::string body;
};

// Records each headers callback and appends each chunk. The chunk callback returns true so the
// stream continues, leaving the whole payload in body.
Streamed stream(const std::string& url, std::chrono::milliseconds timeout = 5s)
{
    // Starts empty, so a failure before the response head leaves headers and body empty, which
    // several tests assert.
    Streamed seen{{}, {}, {}};
    seen.result = http::fetch_stream(
        get(url), within(timeout), [&](const http::StreamHeaders& headers) { seen.headers.push_back(headers); },
        [&](std::span<const char> chunk) {
            seen.body.append(chunk.data(), chunk.size());
            return true;
        });
    return seen;
}

// Fixture shared by every test. The test CA is trusted so the loopback certificate validates both
// directly and inside a tunnel. Members are built in declaration order, so certs exists before
// server asks it for certs.loopback().
class ThroughSquid : public ::testing::Test {
protected:
    ThroughSquid() { net.trust(certs.ca_file()); }

    // Both variables are set so that plain http URLs are proxied too, not only https ones.
    void use(const std::string& proxy_url) { net.env().set("HTTPS_PROXY", proxy_url).set("HTTP_PROXY", proxy_url); }
    // Unsetting both makes the next fetch go direct; the comparison test flips between direct()
    // and use() before every fetch.
    void direct() { net.env().unset("HTTPS_PROXY").unset("HTTP_PROXY"); }

    NetEnvironment net;
    TestCertificates certs;
    TestServer server = TestServer::https(certs.loopback());
};

TEST_F(ThroughSquid, EveryAnswerOfTheServerEndsAsItEndsDirect)
{
    SquidProxy squid;
    // The 13-byte body goes out in four chunks of at most 4 bytes, with 50 ms pauses. That stays
    // well under the 1 s timeout, so it must succeed through squid as it does direct.
    Response slow_body = Response::json(R"({"slow":true})");
    slow_body.chunk_size = 4;
    slow_body.chunk_delay = 50ms;
    const struct {
        const char* path;
        Response response;
    } cases[] = {
        {"/ok", Response::json(R"({"news":[]})")},
        {"/missing", Response::json("{}", 404, "Not Found")},
        {"/broken", Response::json("{}", 503, "Service Unavailable")},
        {"/moved", Response::redirect("/ok")},
        {"/slow-body", slow_body},
        {"/silent", silent()},
    };
    // Plain HTTP goes to the proxy as a whole address, without a tunnel.
    TestServer plain = TestServer::http();
    // The same routes go on both servers, so each path is compared once over a CONNECT tunnel and
    // once as a plain proxied request.
    for (const auto& c : cases) {
        server.route(c.path, c.response);
        plain.route(c.path, c.response);
    }

    for (const auto& c : cases) {
        // The expected value is whatever the direct fetch produced. Status failures, the redirect
        // and the silent timeout must therefore match through squid, including the message text.
        for (const std::string& url : {server.url(c.path), plain.url(c.path)}) {
            direct();
            const Fetched straight = timed_fetch(url, 1s);
            use(squid.url());
            const Fetched proxied = timed_fetch(url, 1s);
            EXPECT_EQ(proxied.result, straight.result) << url;
        }
    }
    // The silent server fails in the first wait, as a failure to connect.
    EXPECT_EQ(timed_fetch(server.url("/silent"), 1s).result, std::unexpected(not_sent(server.url("/silent"))));
    // A non-empty access log shows the proxied fetches really passed through squid rather than
    // silently going direct.
    EXPECT_FALSE(squid.access_log().empty());
}

TEST_F(ThroughSquid, TheSilentServerFailsWithinTheFirstWait)
{
    SquidProxy squid;
    server.route("/never", silent());
    use(squid.url());
    const std::string url = server.url("/never");

    const Fetched fetched = timed_fetch(url, 1s);
    EXPECT_EQ(fetched.result, std::unexpected(not_sent(url)));
    // A duration of at least 1 s shows the failure came from the timeout expiring, not from an
    // early error.
    EXPECT_GE(fetched.took, 1s);

    const Streamed streamed = stream(url, 1s);
    EXPECT_EQ(streamed.result, std::unexpected(not_sent(url)));
    // No headers callback ran: the stream failed before any response head arrived.
    EXPECT_TRUE(streamed.headers.empty());
}

// The proxy's refusal or failure to open the tunnel, and a proxy that is not
// there: no answer of the server's, so the request never got sent.
TEST_F(ThroughSquid, ATunnelTheProxyCannotOpenFailsAsTheConnectionFails)
{
    SquidProxy open_squid;
    // Denying the test server's port makes squid answer the CONNECT with 403. The asking proxy
    // requires a login, which yields 407.
    SquidProxy denying({.login = std::nullopt, .denied_ports = {server.port()}});
    SquidProxy asking({.login = SquidProxy::Login{"jogador", "senha"}, .denied_ports = {}});
    // Stopped right after starting, so its URL names a port where nothing listens.
    SquidProxy stopped;
    stopped.stop();
    server.route("/p", Response::json("{}"));

    const struct {
        const char* what;
        std::string proxy;
        std::string url;
        std::optional<std::string> logged;  // the proxy's own answer, as squid logged it
    } cases[] = {
        {"403, a port the proxy denies", denying.url(), server.url("/p"), "CONNECT " + server.authority() + " 403"},
        {"407, a login the proxy wants", asking.url(), server.url("/p"), "CONNECT " + server.authority() + " 407"},
        {"407, a wrong password", "http://jogador:errada@" + asking.authority(), server.url("/p"),
         "CONNECT " + server.authority() + " 407"},
        {"503, a server the proxy cannot reach", open_squid.url(), "https://127.0.0.1:9/p",
         "CONNECT 127.0.0.1:9 503"},
        {"a proxy that is down", stopped.url(), server.url("/p"), std::nullopt},
        {"a closed proxy port", "http://127.0.0.1:1", server.url("/p"), std::nullopt},
    };
    for (const auto& c : cases) {
        use(c.proxy);
        // At the proxy's answer, not when a wait runs out.
        const Fetched fetched = timed_fetch(c.url, 30s);
        EXPECT_EQ(fetched.result, std::unexpected(not_sent(c.url))) << c.what;
        // With a 30 s timeout, finishing under 20 s separates a prompt proxy answer from a wait
        // that ran out.
        EXPECT_LT(fetched.took, 20s) << c.what;

        const Streamed streamed = stream(c.url);
        EXPECT_EQ(streamed.result, std::unexpected(not_sent(c.url))) << c.what;
        EXPECT_TRUE(streamed.headers.empty()) << c.what;
        EXPECT_TRUE(streamed.body.empty()) << c.what;
    }
    // Only the three running proxies have logs. A case's expected line is searched for only in the
    // proxy whose authority its proxy URL ends with. For example, the wrong-password URL ends with
    // asking.authority() and is checked there. Cases without a logged line are skipped.
    for (SquidProxy* squid : {&denying, &asking, &open_squid}) {
        const auto lines = squid->access_log();
        for (const auto& c : cases) {
            if (!c.proxy.ends_with(squid->authority()) || !c.logged) continue;
            EXPECT_NE(std::ranges::find(lines, *c.logged), lines.end()) << c.what;
        }
    }
    // The server received nothing, so every refusal happened at the proxy.
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(ThroughSquid, ALoginInTheProxysAddressOpensTheTunnel)
{
    SquidProxy squid({.login = SquidProxy::Login{"jogador", "p@ss w"}, .denied_ports = {}});
    server.route("/news.json", Response::json(R"({"via":"login"})"));
    // The '@' and the space are percent-encoded so the userinfo ends at the real '@'. Squid
    // accepting the login shows the decoded password reached it.
    use("http://jogador:p%40ss%20w@" + squid.authority());

    const Fetched fetched = timed_fetch(server.url("/news.json"), 5s);
    ASSERT_TRUE(fetched.result) << fetched.result.error().description;
    EXPECT_EQ(*fetched.result, R"({"via":"login"})");
    // The log is polled rather than read once, and a CONNECT ... 200 line confirms the tunnel
    // opened with the login.
    EXPECT_TRUE(testing::eventually([&] {
        const auto lines = squid.access_log();
        return std::ranges::find(lines, "CONNECT " + server.authority() + " 200") != lines.end();
    }));
}

TEST_F(ThroughSquid, AStreamSeesOnlyTheServersHeaders)
{
    SquidProxy squid;
    use(squid.url());
    server.route("/feed", Response::json(R"({"a":1})"));
    server.route("/gone", Response::json("{}", 404, "Not Found"));

    const Streamed ok = stream(server.url("/feed"));
    ASSERT_TRUE(ok.result) << ok.result.error().description;
    // Exactly one headers callback: the proxy's own reply to CONNECT is not reported as headers.
    ASSERT_EQ(ok.headers.size(), 1u);
    EXPECT_EQ(ok.headers[0].status, 200);
    // 7 is the byte length of {"a":1}.
    EXPECT_EQ(ok.headers[0].content_length, std::optional<std::uint64_t>(7));
    EXPECT_EQ(ok.body, R"({"a":1})");

    const Streamed gone = stream(server.url("/gone"));
    const std::string refused = "HTTP status client error (404 Not Found) for url (" + server.url("/gone") + ")";
    // A 404 ends the stream as a status-step failure, and the headers callback never runs for it.
    EXPECT_EQ(gone.result, std::unexpected(Failure{FailureStep::status, refused}));
    EXPECT_TRUE(gone.headers.empty());
}

class DownloadThroughSquid : public ThroughSquid {
protected:
    std::expected<void, std::string> download(const std::string& url, std::string_view digest)
    {
        // The title string and the progress sink are shared by every download in these tests.
        auto result = download_file(url, target, digest, "Baixando SaltyChat", ui.progress());
        // Pending loop work is run so that ui.reports holds every progress update before the test
        // inspects it.
        ui.loop->run_pending();
        return result;
    }

    SquidProxy squid;
    testing::TempDir dir;
    fs::path target = dir / "SaltyChat.ts3_plugin";
    testing::RecordedWindow ui;
};

TEST_F(DownloadThroughSquid, APackageArrivesWholeWithItsProgress)
{
    // 2,621,440 bytes is 2.5 × 1024 × 1024, which the final report prints as 2.5 MB of 2.5 MB.
    const std::string package = testing::test_body(2'621'440);
    Response response;
    response.headers = {{"Content-Type", "application/octet-stream"}};
    response.body = package;
    server.route("/SaltyChat.ts3_plugin", response);
    use(squid.url());

    // The expected digest is computed from the exact served body.
    auto result = download(server.url("/SaltyChat.ts3_plugin"), testing::sha256_hex(package));
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(testing::read_file(target), package);
    ASSERT_FALSE(ui.reports.empty());
    EXPECT_EQ(ui.reports.back(), (testing::ProgressReport{70.0f, "Baixando SaltyChat... 2.5 MB de 2.5 MB"}));
    EXPECT_GT(ui.reports.front().percent, 0.0f);
}

TEST_F(DownloadThroughSquid, ARefusedPackageLeavesTheDestinationAsItWas)
{
    server.route("/missing", Response::json("{}", 404, "Not Found"));
    use(squid.url());
    const std::string url = server.url("/missing");
    const std::string refused = "Erro HTTP: HTTP status client error (404 Not Found) for url (" + url + ")";

    // With no prior file, a refused download must not create the target.
    EXPECT_EQ(download(url, testing::sha256_hex("{}")), std::unexpected(refused));
    EXPECT_FALSE(fs::exists(target));

    // With an existing file, a refused download must leave its contents untouched.
    testing::write_file(target, "older contents");
    EXPECT_EQ(download(url, testing::sha256_hex("{}")), std::unexpected(refused));
    EXPECT_EQ(testing::read_file(target), "older contents");
    // No progress was reported for either refused download.
    EXPECT_TRUE(ui.reports.empty());
}

TEST_F(DownloadThroughSquid, ASilentServerOrARefusedTunnelIsAFailureToConnect)
{
    server.route("/never", silent());
    testing::write_file(target, "older contents");
    use(squid.url());
    // Called directly rather than through download() so a 1 s timeout can be set.
    auto silent = download_file(server.url("/never"), target, "", "Baixando SaltyChat", ui.progress(),
                                DownloadOptions{.timeout = 1s});
    // A silent server, an unreachable one and a tunnel refusal all surface as the same
    // connect-failure prefix followed by the send-step message.
    EXPECT_EQ(silent, std::unexpected("Falha ao conectar: " + not_sent(server.url("/never")).description));
    EXPECT_EQ(testing::read_file(target), "older contents");

    // A server the proxy cannot reach (503) is not the package server's error.
    EXPECT_EQ(download("https://127.0.0.1:9/p", ""),
              std::unexpected("Falha ao conectar: " + not_sent("https://127.0.0.1:9/p").description));
    EXPECT_EQ(testing::read_file(target), "older contents");

    // A fresh proxy that denies the test server's port answers CONNECT with 403. The download must
    // report that as a connect failure, not as an HTTP error.
    SquidProxy denying({.login = std::nullopt, .denied_ports = {server.port()}});
    use(denying.url());
    EXPECT_EQ(download(server.url("/p"), ""),
              std::unexpected("Falha ao conectar: " + not_sent(server.url("/p")).description));
    EXPECT_EQ(testing::read_file(target), "older contents");
}

// The test server's proxy answers CONNECT when the test says.
class SlowTunnel : public ThroughSquid {
protected:
    // Every request in these tests goes through the test server's proxy mode, whose CONNECT timing
    // is set per route.
    SlowTunnel() { use("http://" + proxy.authority()); }

    // A response whose head, the CONNECT reply here, is held back by delay.
    Response tunnel_after(std::chrono::milliseconds delay)
    {
        Response opened;
        opened.header_delay = delay;
        return opened;
    }

    TestServer proxy = TestServer::proxy();
};

// The wait for the answer runs from the request to the server's headers,
// the tunnel included: 1.2 s of tunnel and 1.2 s of server pass no 2 s bound.
TEST_F(SlowTunnel, CountsTowardsTheWaitForTheAnswer)
{
    // The tunnel takes 1.2 s and /late takes another 1.2 s, so 2.4 s exceeds the 2 s bound. /soon
    // needs only the 1.2 s tunnel, so it passes.
    Response late = Response::json(R"({"late":true})");
    late.header_delay = 1200ms;
    server.route("/late", late);
    server.route("/soon", Response::json(R"({"soon":true})"));
    // Proxy routes are keyed by the CONNECT target's authority, not by a path.
    proxy.route(server.authority(), tunnel_after(1200ms));

    const Fetched passed = timed_fetch(server.url("/soon"), 2s);
    ASSERT_TRUE(passed.result) << passed.result.error().description;
    EXPECT_EQ(*passed.result, R"({"soon":true})");

    const Fetched failed = timed_fetch(server.url("/late"), 2s);
    EXPECT_EQ(failed.result, std::unexpected(not_sent(server.url("/late"))));
    // At least 2 s elapsed, so the failure came from the shared wait running out, not from either
    // delay alone.
    EXPECT_GE(failed.took, 2s);

    const Streamed streamed = stream(server.url("/late"), 2s);
    EXPECT_EQ(streamed.result, std::unexpected(not_sent(server.url("/late"))));
    EXPECT_TRUE(streamed.headers.empty());
}

TEST_F(SlowTunnel, ATunnelNeverAnsweredOrRefusedIsAFailureToConnect)
{
    server.route("/p", Response::json("{}"));
    proxy.route(server.authority(), silent());
    const Fetched silent = timed_fetch(server.url("/p"), 1s);
    EXPECT_EQ(silent.result, std::unexpected(not_sent(server.url("/p"))));
    EXPECT_GE(silent.took, 1s);

    // A refusal with a body, and one the proxy names in its own words.
    for (Response refusal : {Response::json(R"({"error":"login"})", 407, "Proxy Authentication Required"),
                             Response::json("", 502, "Ponte caiu")}) {
        proxy.route(server.authority(), refusal);
        EXPECT_EQ(timed_fetch(server.url("/p"), 5s).result, std::unexpected(not_sent(server.url("/p"))))
            << refusal.status;
    }
    // No refused or silent tunnel let a request reach the server.
    EXPECT_TRUE(server.requests().empty());
}

}  // namespace
}  // namespace kestrove

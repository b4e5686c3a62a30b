/*
 * Runs download_file against a local HTTPS test server and checks the file, error text, log lines
 * and progress reports it leaves behind. Each test routes a canned Response and calls download
 * through the fixture, which drains the recorded window's event loop so that queued reports land
 * in ui.reports. The test then inspects the target path. The cases cover digest checks after the
 * whole body is written, refusals before any file exists, and mid-transfer failures that keep the
 * partial file. They also cover size limits that remove the file and the handling of the
 * destination path and its folder.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <vector>

#include "http/http.h"
#include "installer/download.h"
#include "log/log.h"
#include "log_messages.h"
#include "temp_dir.h"
#include "update_fixture.h"

namespace kestrove {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::LoopbackHttps;
using testing::ProgressReport;
using testing::RecordedWindow;
using testing::Response;
using testing::TempDir;
using testing::TestServer;

constexpr std::size_t package_size = 2'621'440;  // 2.5 MiB, 32 transfer buffers
// Every digest mismatch returns exactly this text, and the tests expect the target to be gone
// whenever it appears.
constexpr const char* mismatch_text = "Arquivo baixado falhou na verificação SHA-256 e foi descartado.";

// Tests that need chunking, a missing or false length, a hold or an endless body change those
// fields on the returned value.
Response body_response(std::string body)
{
    Response response;
    response.headers = {{"Content-Type", "application/octet-stream"}};
    response.body = std::move(body);
    return response;
}

class DownloadTest : public ::testing::Test {
protected:
    // The bytes a report stands for, read back from its percent.
    static std::uint64_t received_at(const ProgressReport& report, std::uint64_t total = package_size)
    {
        // This inverts the 70-percent scale: a report of 14.0 on 2,621,440 bytes gives 14 / 70 ×
        // 2,621,440 = 524,288, and llround absorbs the float rounding of the stored percent.
        return static_cast<std::uint64_t>(std::llround(report.percent / 70.0 * static_cast<double>(total)));
    }

    // Points the launcher log into this test's temporary folder before any download, so log()
    // returns only this test's lines.
    DownloadTest() { init_log(dir / "app"); }

    std::expected<void, std::string> download(const std::string& url, std::string_view digest,
                                              const DownloadOptions& options = {})
    {
        // run_pending delivers progress reports still queued on the window's loop, so ui.reports
        // is complete when the result comes back.
        auto result = download_file(url, target, digest, "Baixando SaltyChat", ui.progress(), options);
        ui.loop->run_pending();
        return result;
    }

    std::vector<std::string> log() const { return testing::log_messages(dir / "app"); }

    LoopbackHttps https;
    TestServer& server = https.server;
    TempDir dir;
    fs::path target = dir / "SaltyChat.ts3_plugin";
    RecordedWindow ui;
    // Built once per test; most tests pass this digest as the expected one, so a mismatch means
    // the body that arrived differs from the package.
    const std::string package = testing::test_body(package_size);
    const std::string digest = testing::sha256_hex(package);
};

TEST_F(DownloadTest, VerifiedPackageReportsEveryReadUpToSeventyPercent)
{
    server.route("/SaltyChat.ts3_plugin", body_response(package));
    const std::string url = server.url("/SaltyChat.ts3_plugin");

    auto result = download(url, digest);
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(testing::read_file(target), package);

    // One report per read: each adds at most one transfer buffer to the one before.
    ASSERT_FALSE(ui.reports.empty());
    std::uint64_t before = 0;
    for (const ProgressReport& report : ui.reports) {
        const auto received = received_at(report);
        EXPECT_GT(received, before);
        // 81,920 bytes is one transfer buffer, so no report may add more than that to the previous
        // one; 32 such reads cover the package.
        EXPECT_LE(received - before, 81'920u);
        // Each report must equal what the pure helpers give for the bytes it stands for, which
        // ties the bar to download_percent and download_progress_text.
        EXPECT_EQ(report, (ProgressReport{static_cast<float>(download_percent(received, package_size)),
                                          download_progress_text("Baixando SaltyChat", received, package_size)}));
        before = received;
    }
    EXPECT_EQ(ui.reports.back(), (ProgressReport{70.0f, "Baixando SaltyChat... 2.5 MB de 2.5 MB"}));

    // The log holds exactly one line with the URL as given, and the server saw a single GET
    // carrying the launcher's User-Agent.
    EXPECT_EQ(log(), std::vector<std::string>{"Baixando " + url});
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].header("User-Agent"), "KestroveLauncher/1.0");
}

TEST_F(DownloadTest, TrickledPackageIsWrittenAndReportedReadByRead)
{
    // Ten pieces a tenth of a second apart: far less than one transfer buffer
    // in all. The nine after the first wait until the test has seen it.
    const std::string small = testing::test_body(40'000);
    Response trickle = body_response(small);
    trickle.chunk_size = 4'000;
    trickle.chunk_delay = 100ms;
    // hold_after = 1 makes the server stop after the first piece until release_held, so a report
    // can be seen while the transfer is still open.
    trickle.hold_after = 1;
    server.route("/p", trickle);

    std::atomic<bool> done{false};
    std::expected<void, std::string> result;
    // download_file runs on a worker while this thread pumps the window's loop, because progress
    // reaches ui.reports only through that loop.
    std::thread worker([&] {
        result = download_file(server.url("/p"), target, testing::sha256_hex(small), "Baixando SaltyChat", ui.progress());
        done = true;
    });
    // The first read is on disk and on the bar while the rest is still on its way.
    ASSERT_TRUE(ui.loop->run_until([&] { return !ui.reports.empty(); }));
    const std::uint64_t first = received_at(ui.reports.front(), small.size());
    // These are taken while the server still holds the rest: done must be false and the file must
    // already hold at least the reported bytes, which shows each read is written before the next.
    const bool first_before_end = !done;
    const std::uint64_t on_disk = fs::file_size(target);
    server.release_held();
    // Pumps until the last report stands for all 40,000 bytes, after which the worker can return.
    ui.loop->run_until([&] { return received_at(ui.reports.back(), small.size()) == small.size(); });
    worker.join();
    ui.loop->run_pending();
    ASSERT_TRUE(result) << result.error();
    EXPECT_TRUE(first_before_end);
    EXPECT_GE(on_disk, first);

    ASSERT_GE(ui.reports.size(), 2u);
    std::uint64_t before = 0;
    for (const ProgressReport& report : ui.reports) {
        const auto received = received_at(report, small.size());
        EXPECT_GT(received, before);
        // Reports fall on 4,000-byte boundaries, so each read is reported whole and never split.
        EXPECT_EQ(received % 4'000, 0u) << "a report in the middle of a piece";
        before = received;
    }
    EXPECT_EQ(before, small.size());
}

TEST_F(DownloadTest, ExpectedDigestIsReadWithoutCaseOrSurroundingBlanks)
{
    server.route("/p", body_response(package));
    struct Case {
        const char* name;
        std::string digest;
        bool kept;
    };
    // Only case and surrounding blanks are forgiven. Every other row must fail with the mismatch
    // text and leave no file, because the comparison needs exactly 64 matching digits.
    const Case cases[] = {
        {"upper case", testing::to_upper_ascii(digest), true},
        {"blanks and a line end", "  " + digest + "\r\n", true},
        {"63 digits", digest.substr(0, 63), false},
        {"65 digits", digest + "a", false},
        {"blank inside", digest.substr(0, 10) + " " + digest.substr(10), false},
        {"another file's digest", testing::sha256_hex("other"), false},
        {"empty", "", false},
        {"only blanks", " \t\n", false},
    };
    for (const Case& c : cases) {
        auto result = download(server.url("/p"), c.digest);
        if (c.kept) {
            EXPECT_TRUE(result) << c.name;
            EXPECT_EQ(testing::read_file(target), package) << c.name;
        } else {
            ASSERT_FALSE(result) << c.name;
            EXPECT_EQ(result.error(), mismatch_text) << c.name;
            EXPECT_FALSE(fs::exists(target)) << c.name;
        }
    }
    // Every one of them was downloaded whole before the digest was compared.
    EXPECT_EQ(server.requests().size(), std::size(cases));
}

TEST_F(DownloadTest, SchemeInCapitalsIsRequestedAsWritten)
{
    server.route("/p", body_response("tiny"));
    // authority() gives host and port, so only the scheme letters differ from server.url.
    const std::string url = "HTTPS://" + server.authority() + "/p";
    ASSERT_TRUE(download(url, testing::sha256_hex("tiny")));
    // The log keeps the address exactly as passed, capitals included.
    EXPECT_EQ(log(), std::vector<std::string>{"Baixando " + url});
}

TEST_F(DownloadTest, BodyWithoutLengthIsVerifiedWithoutProgress)
{
    Response unsized = body_response(package);
    // An empty optional sends no Content-Length. With 100,000-byte chunks the body arrives with no
    // known total, and without a total no progress report is made.
    unsized.content_length = std::optional<std::uint64_t>();
    unsized.chunk_size = 100'000;
    server.route("/p", unsized);
    auto result = download(server.url("/p"), digest);
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(testing::read_file(target), package);
    EXPECT_TRUE(ui.reports.empty());
}

TEST_F(DownloadTest, EmptyBodyGivesAnEmptyFileThatOnlyTheEmptyDigestAccepts)
{
    server.route("/empty", body_response(""));
    // The digest of zero bytes, written in capitals; the empty file is created and kept.
    ASSERT_TRUE(download(server.url("/empty"), "E3B0C44298FC1C149AFBF4C8996FB92427AE41E4649B934CA495991B7852B855"));
    EXPECT_TRUE(fs::exists(target));
    EXPECT_EQ(fs::file_size(target), 0u);

    // The package digest fails against the same empty body and removes the file left by the first
    // call; neither call produced a report.
    auto refused = download(server.url("/empty"), digest);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), mismatch_text);
    EXPECT_FALSE(fs::exists(target));
    EXPECT_TRUE(ui.reports.empty());
}

TEST_F(DownloadTest, RefusalsBeforeAnyFileIsWritten)
{
    // A plain-HTTP server serves as both a direct target and the redirect's destination; its
    // connection count shows that neither reached it.
    TestServer plain = TestServer::http();
    plain.route("/p", body_response(package));
    server.route("/p", body_response(package));
    server.route("/to-http", Response::redirect(plain.url("/p")));
    server.route("/missing", Response{404, "Not Found", {}, "nothing here"});
    server.route("/broken", Response{503, "Service Unavailable", {}, ""});
    const std::string to_http = server.url("/to-http");
    const std::string missing = server.url("/missing");
    const std::string broken = server.url("/broken");
    // Port 1 on loopback is expected to refuse the connection, so the request cannot be sent.
    const std::string closed_port = "https://127.0.0.1:1/p";

    struct Case {
        std::string url;
        std::string error;
    };
    // A leading blank is enough to break the HTTPS rule. HTTP errors and connection failures carry
    // the client library's text, with the URL, after a Portuguese prefix.
    const Case cases[] = {
        {plain.url("/p"), "Download bloqueado: apenas HTTPS é permitido."},
        {" " + server.url("/p"), "Download bloqueado: apenas HTTPS é permitido."},
        {missing, "Erro HTTP: HTTP status client error (404 Not Found) for url (" + missing + ")"},
        {broken, "Erro HTTP: HTTP status server error (503 Service Unavailable) for url (" + broken + ")"},
        {to_http, "Falha ao conectar: error following redirect for url (" + to_http + ")"},
        {closed_port, "Falha ao conectar: error sending request for url (" + closed_port + ")"},
    };
    for (const Case& c : cases) {
        auto result = download(c.url, digest);
        ASSERT_FALSE(result) << c.url;
        EXPECT_EQ(result.error(), c.error);
        EXPECT_FALSE(fs::exists(target)) << c.url;
    }
    // No connection at all for the plain address, nor through the redirect.
    EXPECT_EQ(plain.connections(), 0);
    // Only the refused HTTPS rule is not logged.
    EXPECT_EQ(log(), (std::vector<std::string>{"Baixando " + missing, "Baixando " + broken, "Baixando " + to_http,
                                               "Baixando " + closed_port}));
    EXPECT_TRUE(ui.reports.empty());
}

TEST_F(DownloadTest, UntrustedCertificateIsAConnectionFailure)
{
    // This server presents a self-signed certificate rather than the one the loopback client
    // accepts, so the handshake fails and no request reaches it.
    TestServer stranger = TestServer::https(https.certs.self_signed());
    stranger.route("/p", body_response(package));
    const std::string url = stranger.url("/p");
    auto result = download(url, digest);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "Falha ao conectar: error sending request for url (" + url + ")");
    EXPECT_TRUE(stranger.requests().empty());
}

TEST_F(DownloadTest, StallPastTheReadTimeOutKeepsAnUnverifiedPartialFile)
{
    // The rest after the first piece never comes while the client waits.
    Response stall = body_response(package);
    // With 200,000-byte chunks and hold_after = 1, the first piece arrives and the rest waits
    // until the 5 s read timeout ends the transfer.
    stall.chunk_size = 200'000;
    stall.hold_after = 1;
    server.route("/p", stall);
    // Seconds for the handshake and the first piece on a busy machine.
    auto result = download(server.url("/p"), digest, {.timeout = 5s});
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "Erro ao ler stream: error decoding response body");
    // Unlike a digest mismatch, a read failure leaves the partial file in place, shorter than the
    // package, with the bar short of 70.
    ASSERT_TRUE(fs::exists(target));
    EXPECT_LT(fs::file_size(target), package_size);
    ASSERT_FALSE(ui.reports.empty());
    EXPECT_LT(ui.reports.back().percent, 70.0f);
}

TEST_F(DownloadTest, TransferCutShortOfItsLengthFailsAndKeepsWhatArrived)
{
    Response cut = body_response(package.substr(0, 1'000'000));
    // The header claims all 2,621,440 bytes but only 1,000,000 are sent, so 1,621,440 remain, as
    // the error text reports.
    cut.content_length = std::optional<std::uint64_t>(package_size);
    server.route("/p", cut);
    auto result = download(server.url("/p"), digest);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "Erro ao ler stream: transfer closed with 1621440 bytes remaining to read");
    // Every byte that came before the break is kept, and the bar shows them.
    EXPECT_EQ(testing::read_file(target), package.substr(0, 1'000'000));
    ASSERT_FALSE(ui.reports.empty());
    // received_at rebuilds 1,000,000 from the last percent, so the final report counts every byte
    // that arrived.
    EXPECT_EQ(received_at(ui.reports.back()), 1'000'000u);
}

TEST_F(DownloadTest, LengthShorterThanTheBodyIsCutThereAndFailsTheDigest)
{
    Response lying = body_response(package);
    // The announced 1,000,000 bytes is shorter than the body: the client stops there, the digest
    // of the cut body fails, and the file is removed.
    lying.content_length = std::optional<std::uint64_t>(1'000'000);
    server.route("/p", lying);
    auto result = download(server.url("/p"), digest);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), mismatch_text);
    EXPECT_FALSE(fs::exists(target));
    // The progress followed the announced length, not the bytes sent.
    ASSERT_FALSE(ui.reports.empty());
    // 1,000,000 bytes is 0.95 MiB, printed as 1.0 MB, at the full 70 percent.
    EXPECT_EQ(ui.reports.back(), (ProgressReport{70.0f, "Baixando SaltyChat... 1.0 MB de 1.0 MB"}));
}

TEST_F(DownloadTest, BodyThatNeverEndsStopsAtTheSizeLimitAndIsRemoved)
{
    Response endless = body_response("x");
    endless.endless = true;
    server.route("/endless", endless);
    Response announced = body_response("x");
    // 3 MiB is announced against a 2 MiB limit, while the endless route never ends; one route
    // reaches the limit through its header, the other by counting bytes.
    announced.content_length = std::optional<std::uint64_t>(std::uint64_t{3} << 20);
    server.route("/announced", announced);
    for (const char* path : {"/endless", "/announced"}) {
        // 2 << 20 is 2,097,152 bytes, shown in the error as 2 MB.
        auto result = download(server.url(path), digest, {.size_limit = std::uint64_t{2} << 20});
        ASSERT_FALSE(result) << path;
        EXPECT_EQ(result.error(), "Download excede o limite de 2 MB e foi descartado.") << path;
        EXPECT_FALSE(fs::exists(target)) << path;
    }
}

// The limit itself is allowed, whether the length is announced or only
// counted as the body comes; every row is checked, so a row that fails does
// not hide the others.
TEST_F(DownloadTest, BodyOfExactlyTheSizeLimitIsKeptAndOneByteMoreIsRemoved)
{
    // 1 << 20 is 1,048,576 bytes, printed as 1 MB in the refusal.
    constexpr std::uint64_t limit = std::uint64_t{1} << 20;
    const std::string refused = "Download excede o limite de 1 MB e foi descartado.";
    const struct {
        const char* name;
        std::uint64_t size;
        bool announced;
        std::string error;  // none: kept and verified
    } cases[] = {
        {"announced, at the limit", limit, true, ""},
        {"announced, one byte past", limit + 1, true, refused},
        {"unannounced, at the limit", limit, false, ""},
        {"unannounced, one byte past", limit + 1, false, refused},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row starts with no target and no reports, so any file or report it sees can only
        // come from this row's download.
        fs::remove(target);
        ui.reports.clear();
        const std::string body = testing::test_body(c.size);
        Response response = body_response(body);
        // Without a length, the limit depends on counting bytes in 100,000-byte chunks: ten full
        // chunks and a last one of 48,576 or 48,577 bytes.
        if (!c.announced) response.content_length = std::optional<std::uint64_t>();
        response.chunk_size = 100'000;
        server.route("/p", response);
        const auto result = download(server.url("/p"), testing::sha256_hex(body), {.size_limit = limit});
        // An empty error string stands for success, so one comparison covers both outcomes.
        EXPECT_EQ(result ? std::string() : result.error(), c.error);
        const bool kept = fs::exists(target);
        EXPECT_EQ(kept, c.error.empty());
        if (kept) {
            EXPECT_EQ(testing::read_file(target), body);
        }
        // An announced length past the limit is refused before any of the body is written.
        if (c.announced && !c.error.empty()) {
            EXPECT_TRUE(ui.reports.empty());
        }
    }
}

TEST_F(DownloadTest, FailedWriteKeepsItsTextAndNeverPasses)
{
    // The kernel refuses to grow the file past 1 MiB, as a full disk would.
    server.route("/p", body_response(package));
    // Ignoring SIGXFSZ makes an over-limit write fail with EFBIG, error 27, instead of the signal
    // ending the test process.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    ::getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    small.rlim_cur = 1'000'000;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // The old limit goes back right after the call, before any assertion can return, so later
    // writes in the process are not cut off.
    auto result = download(server.url("/p"), digest);
    ::setrlimit(RLIMIT_FSIZE, &old);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "Erro ao escrever arquivo: File too large (os error 27)");
    // Whatever fit under the limit may remain; the file is not required to be removed.
    EXPECT_LE(fs::file_size(target), 1'000'000u);
}

TEST_F(DownloadTest, DestinationThatCannotBeCreatedIsReportedAndLeftAlone)
{
    server.route("/p", body_response(package));
    // A directory with contents occupies the target path, so the file cannot be created there, and
    // that directory must survive.
    fs::create_directories(target / "inside");
    auto result = download(server.url("/p"), digest);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "Falha ao criar arquivo: File exists (os error 17)");
    EXPECT_TRUE(fs::is_directory(target / "inside"));
}

TEST_F(DownloadTest, OlderFileOrLinkAtTheDestinationIsReplacedNotWrittenThrough)
{
    server.route("/p", body_response(package));
    const fs::path elsewhere = dir / "elsewhere.txt";
    testing::write_file(elsewhere, "keep me");
    // The target starts as a symlink to a file that the download must not touch.
    fs::create_symlink(elsewhere, target);
    ASSERT_TRUE(download(server.url("/p"), digest));
    // Success must leave a regular file holding the package, while the link's old destination
    // still reads keep me.
    EXPECT_FALSE(fs::is_symlink(target));
    EXPECT_EQ(testing::read_file(target), package);
    EXPECT_EQ(testing::read_file(elsewhere), "keep me");
}

TEST_F(DownloadTest, FolderOpenToOthersIsRefusedBeforeAnyRequest)
{
    server.route("/p", body_response(package));
    const fs::path shared = dir / "shared";
    // Mode 0777 lets other users change the folder, so the download is refused before any
    // connection and no file appears in it.
    fs::create_directory(shared);
    ::chmod(shared.c_str(), 0777);
    auto result = download_file(server.url("/p"), shared / "p.bin", digest, "Baixando", ui.progress());
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(),
              "Pasta de downloads insegura: " + shared.string() + " pode ser alterada por outros usuários");
    EXPECT_EQ(server.connections(), 0);
    EXPECT_FALSE(fs::exists(shared / "p.bin"));
}

}  // namespace
}  // namespace kestrove

/*
 * Drives the launcher's HTTP client end to end against local test servers: plain HTTP and HTTPS
 * servers with scripted responses, a proxy, and certificates made per fixture. fetch_text returns
 * the decoded body or a Failure naming the step (send, status or body) with a description, while
 * fetch_stream passes the headers once and then the body in pieces to callbacks. Around these, the
 * tests pin down the https-only scheme rule, how decode_body picks and applies a charset, the
 * redirect limit, the per-wait and whole-body time-outs, the 16 MiB bound on decoded text, proxy
 * variables, and trust taken from SSL_CERT_FILE, CURL_CA_BUNDLE and SSL_CERT_DIR. Each fixture's
 * NetEnvironment is where the tests set the variables the client reads.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "http/http.h"
#include "http_printers.h"
#include "net_environment.h"
#include "test_certificates.h"
#include "temp_dir.h"
#include "test_server.h"

namespace kestrove {
namespace {

using namespace std::chrono_literals;
using http::Failure;
using http::FailureStep;
using testing::NetEnvironment;
using testing::Response;
using testing::TestCertificates;
using testing::TestServer;

// A GET with no extra headers and no body; every fetch below starts from it unless it needs a
// POST.
http::Request get(std::string url) { return {.method = "GET", .url = std::move(url), .headers = {}, .body = {}}; }

// The time-out is set per call; the flag, off by default, makes any redirect to a non-https
// address fail.
http::ClientOptions within(std::chrono::milliseconds timeout, bool https_only = false)
{
    return {.timeout = timeout, .https_redirects_only = https_only};
}

// Each test gets its own plain HTTP server, which records every request it receives for later
// checks.
class HttpTest : public ::testing::Test {
protected:
    NetEnvironment net;
    TestServer server = TestServer::http();
};

TEST(HttpsRule, LooksOnlyAtTheLowerCasedScheme)
{
    const struct {
        const char* url;
        bool passes;
    } cases[] = {
        {"https://example.com/news.json", true},
        {"HTTPS://example.com/", true},
        {"HtTpS://x", true},
        {"https://", true},
        {"http://example.com/", false},
        {" https://example.com/", false},
        {"example.com/news.json", false},
        {"https:/example.com", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(http::passes_https_rule(c.url), c.passes) << c.url;
}

TEST_F(HttpTest, SendsTheUserAgentAndNoCompressionOverHttp11)
{
    server.route("/news.json", Response::json(R"({"news":[]})"));
    auto text = http::fetch_text(get(server.url("/news.json")), within(5s));
    ASSERT_TRUE(text) << text.error().description;
    EXPECT_EQ(*text, R"({"news":[]})");

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].target, "/news.json");
    EXPECT_EQ(requests[0].header("User-Agent"), "KestroveLauncher/1.0");
    // With no Accept-Encoding sent, the server is never asked to compress, so the bytes read are
    // the body as served; no Cookie header goes out either.
    EXPECT_FALSE(requests[0].header("Accept-Encoding"));
    EXPECT_FALSE(requests[0].header("Cookie"));
}

TEST_F(HttpTest, PostsTheBodyWithItsHeader)
{
    server.route("/api", Response::json(R"({"success":true})"));
    const http::Request request{.method = "POST",
                                .url = server.url("/api"),
                                .headers = {{"Content-Type", "application/json"}},
                                .body = R"({"action":"getScoreboardData","discordId":"0"})"};
    auto text = http::fetch_text(request, within(5s));
    ASSERT_TRUE(text) << text.error().description;

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].header("Content-Type"), "application/json");
    // 46 is the byte length of the JSON body above, so Content-Length is worked out from the body
    // and is not supplied by the caller.
    EXPECT_EQ(requests[0].header("Content-Length"), "46");
    EXPECT_EQ(requests[0].body, R"({"action":"getScoreboardData","discordId":"0"})");
}

TEST_F(HttpTest, RequestsTheAddressAsWritten)
{
    server.route("/Caminho/Dados.JSON?v=1", Response::json("{}"));
    // The upper-case scheme is still accepted, and the path's case and the query string reach the
    // server unchanged.
    const std::string url = "HTTP://127.0.0.1:" + std::to_string(server.port()) + "/Caminho/Dados.JSON?v=1";
    auto text = http::fetch_text(get(url), within(5s));
    ASSERT_TRUE(text) << text.error().description;
    EXPECT_EQ(server.requests().at(0).target, "/Caminho/Dados.JSON?v=1");
}

// Codes 400 to 499 read as client errors and 500 to 599 as server errors. The phrase is the one
// the server sent, even when it is not English; when none is sent, the standard phrase fills in
// where one exists (404) and is left out where none does (599).
TEST_F(HttpTest, StatusCheckNamesCodePhraseAndAddress)
{
    const struct {
        int status;
        const char* sent_reason;
        const char* description;  // before " for url (...)"
    } cases[] = {
        {404, "Not Found", "HTTP status client error (404 Not Found)"},
        {400, "Bad Request", "HTTP status client error (400 Bad Request)"},
        {499, "Client Closed", "HTTP status client error (499 Client Closed)"},
        {500, "Internal Server Error", "HTTP status server error (500 Internal Server Error)"},
        {503, "Em manutenção", "HTTP status server error (503 Em manutenção)"},
        {599, "", "HTTP status server error (599)"},
        {404, "", "HTTP status client error (404 Not Found)"},
        {418, "Sou um bule", "HTTP status client error (418 Sou um bule)"},
    };
    int n = 0;
    for (const auto& c : cases) {
        // Every route lives on the same server for the whole loop, so each case needs its own
        // path.
        const std::string path = "/status/" + std::to_string(n++);
        Response response = Response::json(R"({"erro":true})", c.status, c.sent_reason);
        server.route(path, response);
        // The same phrase in ISO-8859-1 bytes reads as the same text.
        response.latin1_head = true;
        server.route(path + "/latin1", response);
        // Both the UTF-8 head and the Latin-1 head must give the same failure, with the URL
        // actually requested inside the description.
        for (const std::string& variant : {path, path + "/latin1"}) {
        const std::string url = server.url(variant);
        auto text = http::fetch_text(get(url), within(5s));
        ASSERT_FALSE(text) << c.status;
        EXPECT_EQ(text.error(), (Failure{FailureStep::status, std::string(c.description) + " for url (" + url + ")"}));
        }
    }
}

TEST_F(HttpTest, StatusesBelow400PassWithTheirBody)
{
    // 600 passes as well, so only 400 through 599 count as failures, and a success keeps whatever
    // body came with it.
    const int statuses[] = {200, 201, 204, 304, 399, 600};
    for (const int status : statuses) {
        const std::string path = "/ok/" + std::to_string(status);
        Response response;
        response.status = status;
        response.reason = "Tanto Faz";
        // 204 and 304 carry no body under HTTP rules, so their expected text is the empty default.
        if (status != 204 && status != 304) response.body = "corpo";
        server.route(path, response);
        auto text = http::fetch_text(get(server.url(path)), within(5s));
        ASSERT_TRUE(text) << status << ": " << text.error().description;
        EXPECT_EQ(*text, response.body) << status;
    }
}

TEST_F(HttpTest, FollowsTenRedirectsButNotEleven)
{
    // This builds a chain from /r0 through /r11. Starting at /r1 takes ten redirects to reach /r11
    // and succeeds; starting at /r0 takes eleven, and the eleventh is refused at the send step.
    for (int i = 0; i < 11; ++i) server.route("/r" + std::to_string(i), Response::redirect("/r" + std::to_string(i + 1)));
    server.route("/r11", Response::json(R"({"fim":1})"));

    auto ten = http::fetch_text(get(server.url("/r1")), within(5s));
    ASSERT_TRUE(ten) << ten.error().description;
    EXPECT_EQ(*ten, R"({"fim":1})");

    const std::string url = server.url("/r0");
    auto eleven = http::fetch_text(get(url), within(5s));
    ASSERT_FALSE(eleven);
    EXPECT_EQ(eleven.error(), (Failure{FailureStep::send, "error following redirect for url (" + url + ")"}));
}

TEST_F(HttpTest, RedirectLoopEndsWithTheRedirectError)
{
    server.route("/a", Response::redirect("/b", 301, "Moved Permanently"));
    server.route("/b", Response::redirect("/a", 307, "Temporary Redirect"));
    const std::string url = server.url("/a");
    auto text = http::fetch_text(get(url), within(5s));
    ASSERT_FALSE(text);
    EXPECT_EQ(text.error(), (Failure{FailureStep::send, "error following redirect for url (" + url + ")"}));
    // 11 requests in all: the first one plus the ten redirects followed before the next one is
    // refused.
    EXPECT_EQ(server.requests().size(), 11u);
}

TEST_F(HttpTest, StatusOfTheFinalAnswerCountsAfterRedirects)
{
    server.route("/old", Response::redirect("/gone"));
    server.route("/gone", Response::json("{}", 410, "Gone"));
    const std::string url = server.url("/old");
    auto text = http::fetch_text(get(url), within(5s));
    ASSERT_FALSE(text);
    // The failure reports the final answer's status, but the URL in it is the one first asked for,
    // not the redirect target.
    EXPECT_EQ(text.error(), (Failure{FailureStep::status, "HTTP status client error (410 Gone) for url (" + url + ")"}));
}

TEST_F(HttpTest, AddressesThatCannotBeUsed)
{
    // Input that does not parse as a URL gives a bare "builder error"; a URL with a scheme the
    // client does not handle gives the same error naming it; only a closed port reaches the
    // sending step.
    server.stop();  // its port is now closed
    const std::string closed = "http://127.0.0.1:" + std::to_string(server.port()) + "/dynamic.json";
    const struct {
        std::string url;
        Failure failure;
    } cases[] = {
        {"não é um endereço", {FailureStep::send, "builder error"}},
        {"http://servidor com espaço:30120/dynamic.json", {FailureStep::send, "builder error"}},
        {"", {FailureStep::send, "builder error"}},
        {"ftp://127.0.0.1/arquivo", {FailureStep::send, "builder error for url (ftp://127.0.0.1/arquivo)"}},
        {closed, {FailureStep::send, "error sending request for url (" + closed + ")"}},
    };
    for (const auto& c : cases) {
        auto text = http::fetch_text(get(c.url), within(5s));
        ASSERT_FALSE(text) << c.url;
        EXPECT_EQ(text.error(), c.failure) << c.url;
    }
}

// The charset comes from the answer's Content-Type. A byte-order mark is dropped, and with no
// charset the body reads as UTF-8 with each invalid byte replaced by U+FFFD.
TEST_F(HttpTest, DecodesTheBodyWithTheAnswersCharset)
{
    const struct {
        const char* content_type;
        std::string body;
        std::string text;
    } cases[] = {
        {"application/json; charset=iso-8859-1", "{\"t\":\"Not\xED" "cias\"}", "{\"t\":\"Notícias\"}"},
        {"application/json; charset=\"UTF-8\"", "\xEF\xBB\xBF{\"t\":\"ol\xC3\xA1\"}", "{\"t\":\"olá\"}"},
        {"application/json", "{\"t\":\"a\xFF" "b\"}", "{\"t\":\"a\xEF\xBF\xBD" "b\"}"},
    };
    int n = 0;
    for (const auto& c : cases) {
        const std::string path = "/charset/" + std::to_string(n++);
        Response response;
        response.headers = {{"Content-Type", c.content_type}};
        response.body = c.body;
        server.route(path, response);
        auto text = http::fetch_text(get(server.url(path)), within(5s));
        ASSERT_TRUE(text) << text.error().description;
        EXPECT_EQ(*text, c.text) << c.content_type;
    }
}

TEST_F(HttpTest, TakesTheCharsetFromEveryContentTypeOfTheAnswer)
{
    using Headers = std::vector<std::pair<std::string, std::string>>;
    // One byte outside ASCII: read with the Latin-1 charset it becomes its letter, and read as
    // UTF-8 it becomes U+FFFD, so each case shows which charset won.
    const std::string latin = "caf\xE9";
    const std::string as_latin = "café";
    const std::string as_utf8 = "caf\xEF\xBF\xBD";
    const struct {
        Headers headers;
        std::string text;
    } cases[] = {
        // a second value of the same type keeps the first's charset, one of another drops it
        {{{"Content-Type", "text/plain; charset=iso-8859-1"}, {"Content-Type", "text/plain"}}, as_latin},
        {{{"Content-Type", "text/plain; charset=iso-8859-1"}, {"Content-Type", "text/html"}}, as_utf8},
        {{{"content-type", "text/html"}, {"CONTENT-TYPE", "text/plain;charset=iso-8859-1"}}, as_latin},
        {{{"Content-Type", ""}, {"Content-Type", "text/plain;charset=iso-8859-1"}}, as_latin},
        {{{"Content-Type", "text/plain;charset=iso-8859-1"}, {"X-Content-Type", "text/html"}}, as_latin},
        // blanks around a value are not part of it, but a form feed is
        {{{"Content-Type", "\t text/plain; charset=\"iso-8859-1\" \t"}}, as_latin},
        {{{"Content-Type", "text/plain; charset=iso-8859-1\f"}}, as_utf8},
        // a value folded onto another line, where the fold stands for a space
        {{{"Content-Type", "text/plain;\r\n charset=iso-8859-1"}}, as_latin},
        {{{"Content-Type", "text/plain; charset=\r\n\tiso-8859-1"}}, as_latin},
        {{{"Content-Type", "text/\r\n plain; charset=iso-8859-1"}}, as_utf8},
        // the fold of another header belongs to that header, also with no Content-Type before it
        {{{"Content-Type", "text/plain; charset=iso-8859-1"}, {"X-Note", "a\r\n b"}}, as_latin},
        {{{"X-Note", "a\r\n b"}, {"Content-Type", "text/plain; charset=iso-8859-1"}}, as_latin},
        {{{"X-Note", "a\r\n\tb"}}, as_utf8},
        {{}, as_utf8},
    };
    int n = 0;
    for (const auto& c : cases) {
        const std::string path = "/content-type/" + std::to_string(n++);
        Response response;
        response.headers = c.headers;
        // Every case serves the same bytes; only the headers differ, so the text alone tells
        // whether a charset was applied.
        response.body = latin;
        server.route(path, response);
        auto text = http::fetch_text(get(server.url(path)), within(5s));
        ASSERT_TRUE(text) << text.error().description;
        EXPECT_EQ(*text, c.text) << path;
    }
}

// Charsets named in a redirect's headers, in early 1xx hints or in trailers are all ignored; only
// the Content-Type of the final answer's own head counts.
TEST_F(HttpTest, OnlyTheFinalAnswersOwnHeadersNameTheCharset)
{
    using Headers = std::vector<std::pair<std::string, std::string>>;
    const std::string latin = "caf\xE9";
    const Headers with_charset = {{"Content-Type", "text/plain; charset=iso-8859-1"}};
    const auto answer = [&](Headers headers) {
        Response response;
        response.headers = std::move(headers);
        response.body = latin;
        return response;
    };
    const auto moved = [&](std::string to, Headers headers) {
        Response response = Response::redirect(std::move(to));
        response.headers.insert(response.headers.end(), headers.begin(), headers.end());
        response.body = "<p>moved</p>";
        return response;
    };
    const auto with_hints = [&](Headers hints, Headers headers) {
        Response response = answer(std::move(headers));
        response.early_hints = std::move(hints);
        return response;
    };
    const auto with_trailers = [&](Headers headers, Headers trailers) {
        Response response = answer(std::move(headers));
        response.trailers = std::move(trailers);
        return response;
    };
    const struct {
        const char* name;
        std::vector<std::pair<std::string, Response>> routes;  // the first is asked for
        std::string text;
    } cases[] = {
        {"redirect", {{"/r1", moved("/r1-final", with_charset)}, {"/r1-final", answer({})}}, "caf\xEF\xBF\xBD"},
        {"redirect", {{"/r2", moved("/r2-final", with_charset)}, {"/r2-final", answer({{"Content-Type", "text/plain"}})}},
         "caf\xEF\xBF\xBD"},
        {"redirect", {{"/r3", moved("/r3-final", {{"Content-Type", "text/html"}})}, {"/r3-final", answer(with_charset)}},
         "café"},
        {"early hints", {{"/h1", with_hints(with_charset, {})}}, "caf\xEF\xBF\xBD"},
        {"early hints", {{"/h2", with_hints({{"Content-Type", "text/html"}}, with_charset)}}, "café"},
        {"trailers", {{"/t1", with_trailers({}, with_charset)}}, "caf\xEF\xBF\xBD"},
        {"trailers", {{"/t2", with_trailers(with_charset, {{"Content-Type", "text/html"}})}}, "café"},
    };
    for (const auto& c : cases) {
        // Each case adds its own distinct paths, and only the first route of a case is fetched.
        for (const auto& [path, response] : c.routes) server.route(path, response);
        auto text = http::fetch_text(get(server.url(c.routes[0].first)), within(5s));
        ASSERT_TRUE(text) << c.name << ": " << text.error().description;
        EXPECT_EQ(*text, c.text) << c.name << " " << c.routes[0].first;
    }
}

TEST(DecodeBody, FollowsTheWhatwgDecoder)
{
    const struct {
        const char* content_type;
        std::string bytes;
        std::string text;
    } cases[] = {
        // default and unknown labels: UTF-8
        {"", "caf\xC3\xA9", "café"},
        {"text/plain; charset=nada-disso", "caf\xC3\xA9", "café"},
        {"text/plain; charset=", "caf\xC3\xA9", "café"},
        {"text/plain; charset=utf-7", "caf\xC3\xA9", "café"},
        {"text/plain; charset=\"\"", "caf\xC3\xA9", "café"},
        // latin1, ascii and iso-8859-1 are windows-1252
        {"text/plain; charset=latin1", "\x80 \xE7\xE3o", "€ ção"},
        {"text/plain; charset=ascii", "\x93x\x94", "“x”"},
        {"text/plain; charset=ISO-8859-1", "\xC9", "É"},
        {"text/plain;charset=\"windows-1252\"", "\x81\x8D", "\xC2\x81\xC2\x8D"},
        {"text/plain; format=x; charset= iso-8859-15 ", "\xA4", "€"},
        {"text/plain; charset=koi8-r", "\xF0\xD2\xC9\xD7\xC5\xD4", "Привет"},
        {"text/plain; charset=shift_jis", "\x82\xA0", "あ"},
        {"text/plain; charset=x-user-defined", "a\x80", "a\xEF\x9E\x80"},
        {"text/plain; charset=iso-2022-kr", "abc", "\xEF\xBF\xBD"},
        {"text/plain; charset=iso-2022-kr", "", ""},
        // UTF-16 by label, and the byte-order marks that beat any label
        {"text/plain; charset=utf-16", std::string("o\0i\0", 4), "oi"},
        {"text/plain; charset=utf-16be", std::string("\0o\0i", 4), "oi"},
        {"text/plain; charset=iso-8859-1", "\xEF\xBB\xBFol\xC3\xA1", "olá"},
        {"text/plain; charset=utf-8", std::string("\xFF\xFEo\0\xE1\0", 6), "oá"},
        {"text/plain", std::string("\xFE\xFF\xD8\x3D\xDE\x00", 6), "😀"},
        {"text/plain; charset=utf-16le", std::string("\x00\xD8x\x00", 4), "\xEF\xBF\xBDx"},
        {"text/plain; charset=utf-16le", std::string("a\0b", 3), "a\xEF\xBF\xBD"},
        // an odd body whose last whole unit is a lone surrogate: one U+FFFD
        // for a leading one and the odd byte together, two for a trailing one
        {"text/plain; charset=utf-16le", "\xFF\xDB" "A", "\xEF\xBF\xBD"},
        {"text/plain; charset=utf-16le", std::string("\x00\xD8" "A", 3), "\xEF\xBF\xBD"},
        {"text/plain; charset=utf-16le", std::string("\x00\xDC" "A", 3), "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"text/plain; charset=utf-16be", "\xDB\xFF" "A", "\xEF\xBF\xBD"},
        {"text/plain; charset=utf-16be", std::string("\xDC\x00" "A", 3), "\xEF\xBF\xBD\xEF\xBF\xBD"},
        // malformed UTF-8: one U+FFFD per maximal bad subsequence
        {"", "a\xE2\x82", "a\xEF\xBF\xBD"},
        {"", "\xE2\x82" "a", "\xEF\xBF\xBD" "a"},
        {"", "\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"", "\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"", "\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"", "\xF0\x9F\x98\x80", "😀"},
        {"", "\xEF\xBB\xBF", ""},
    };
    // decode_body takes the raw bytes and the Content-Type value and involves no network, so
    // charset labels, byte-order marks and replacement rules are checked directly.
    for (const auto& c : cases) EXPECT_EQ(http::decode_body(c.bytes, c.content_type), c.text) << c.content_type;
}

// The legacy encodings as the Encoding Standard decodes them, where the C
// library's converter once gave other characters or other errors.
TEST(DecodeBody, DecodesLegacyEncodingsByTheStandardsDecoders)
{
    const struct {
        const char* charset;
        std::string bytes;
        std::string text;
    } cases[] = {
        {"gb18030", "\x80", "\u20AC"},
        {"gbk", "\x80", "\u20AC"},
        {"gb18030", "\xA3\xA0", "\u3000"},
        {"gb2312", "\xA3\xA0", "\u3000"},
        {"gb18030", "\x81\x30\x41", "\uFFFD" "0A"},
        {"gbk", "\x81\x30\x41", "\uFFFD" "0A"},
        {"big5", "\xA3\xE1", "\u20AC"},
        {"big5", "\xA1\x45", "\u2027"},
        {"big5", "\x80", "\uFFFD"},
        {"euc-jp", "\xAD\xA1", "\u2460"},
        {"euc-jp", "\xA1\xC1", "\uFF5E"},
        {"euc-jp", "\x85", "\uFFFD"},
        {"shift_jis", "\x80", "\u0080"},
        {"shift_jis", "\x81\xAD", "\uFFFD"},
        {"euc-kr", "\xA5\xAB\x41", "\uFFFD" "A"},
        {"iso-2022-jp", "\x1B\x28\x49\x31", "\uFF71"},
        {"iso-2022-jp", "\x61\x0E\x61", "a\uFFFD" "a"},
        {"koi8-u", "\x93", "\u2320"},
        {"macintosh", "\xC6", "\u2206"},
        {"windows-1255", "\xCA", "\u05BA"},
        {"x-mac-cyrillic", "\xFF", "\u20AC"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(http::decode_body(c.bytes, std::string("text/plain; charset=") + c.charset), c.text) << c.charset;
}

// EUC-KR A2 E8 has no code point: one U+FFFD, and decoding ends at the end of
// the body, however long, and goes on right after the pair in the middle.
std::vector<std::pair<std::string, std::string>> unmapped_euc_kr_bodies()
{
    // Two MiB repeats of the same two-byte pair give a four MiB body and a matching repeated text,
    // so the long cases check that an unmapped pair is still reached and replaced after megabytes
    // of valid input.
    constexpr std::size_t mib = std::size_t{1} << 20;
    std::string hangul;
    for (std::size_t i = 0; i < 2 * mib; ++i) hangul += "\xB0\xA1";
    std::string hangul_text;
    for (std::size_t i = 0; i < 2 * mib; ++i) hangul_text += "\uAC00";
    return {
        {"\xA2\xE8", "\uFFFD"},
        {"a\xA2\xE8" "b", "a\uFFFD" "b"},
        {"\xB0\xA1\xA2\xE8\xB0\xA1", "\uAC00\uFFFD\uAC00"},
        {std::string(mib, 'a') + "\xA2\xE8", std::string(mib, 'a') + "\uFFFD"},
        {hangul + "\xA2\xE8", hangul_text + "\uFFFD"},
    };
}

TEST(DecodeBody, AnEucKrPairWithoutACodePointEndsWithTheBody)
{
    for (const auto& [body, text] : unmapped_euc_kr_bodies()) {
        const std::string decoded = http::decode_body(body, "text/html; charset=euc-kr");
        // Sizes are compared first and equality through EXPECT_TRUE, so a mismatch reports a short
        // message instead of printing two multi-megabyte strings.
        EXPECT_EQ(decoded.size(), text.size()) << body.size() << " bytes";
        EXPECT_TRUE(decoded == text) << body.size() << " bytes";
    }
}

TEST_F(HttpTest, AnEucKrPairWithoutACodePointEndsWithTheAnswersBody)
{
    const auto bodies = unmapped_euc_kr_bodies();
    for (std::size_t i = 0; i < bodies.size(); ++i) {
        Response response;
        response.headers = {{"Content-Type", "text/plain; charset=euc-kr"}};
        response.body = bodies[i].first;
        server.route("/euc-kr/" + std::to_string(i), response);
    }
    for (std::size_t i = 0; i < bodies.size(); ++i) {
        // The bodies run to megabytes, so the time-out is 20 s instead of the usual 5 s.
        auto text = http::fetch_text(get(server.url("/euc-kr/" + std::to_string(i))), within(20s));
        ASSERT_TRUE(text) << text.error().description;
        EXPECT_EQ(text->size(), bodies[i].second.size()) << i;
        EXPECT_TRUE(*text == bodies[i].second) << i;
    }
}

TEST_F(HttpTest, EachWaitHasItsOwnTimeOut)
{
    // Headers after half of T, then the body in two pieces 3.2 s apart: more
    // than T in all, yet each wait keeps about 3 s of T for a loaded machine.
    Response slow = Response::json(R"({"news":[{"title":"devagar"}]})");
    // In numbers: headers after 3 s of the 6 s time-out, then a chunk of half the body plus one
    // byte, so it comes in two pieces with 3.2 s between them, 6.2 s in all.
    slow.header_delay = 3s;
    slow.chunk_size = slow.body.size() / 2 + 1;
    slow.chunk_delay = 3200ms;
    server.route("/slow", slow);
    auto text = http::fetch_text(get(server.url("/slow")), within(6s));
    ASSERT_TRUE(text) << text.error().description;
    EXPECT_EQ(*text, slow.body);
}

TEST_F(HttpTest, HeadersTooLateFailTheSendStep)
{
    // Answered long after the time-out, so a wait that ran out at the time-out
    // is told apart from one that lasted until the answer however loaded the
    // machine is.
    Response late = Response::json("{}");
    // 20 s against a 300 ms time-out; hang makes the other route never answer at all.
    late.header_delay = 20s;
    server.route("/late", late);
    Response silent;
    silent.hang = true;
    server.route("/silent", silent);

    // The last one is a TLS handshake that never gets an answer.
    const std::string silent_tls = "https://" + server.authority() + "/silent";
    for (const std::string& url : {server.url("/late"), server.url("/silent"), silent_tls}) {
        const std::string& path = url;
        const auto start = std::chrono::steady_clock::now();
        auto text = http::fetch_text(get(url), within(300ms));
        const auto took = std::chrono::steady_clock::now() - start;
        ASSERT_FALSE(text) << path;
        EXPECT_EQ(text.error(), (Failure{FailureStep::send, "error sending request for url (" + url + ")"})) << path;
        // Ending in under 10 s shows the wait stopped near the time-out and did not last until the
        // 20 s answer.
        EXPECT_LT(took, 10s) << path;
    }
}

TEST_F(HttpTest, SlowBodyFailsTheBodyStep)
{
    // Each piece a quarter of the time-out after the last, nine seconds in all:
    // only the bound on the whole body ends it.
    Response trickle = Response::json(std::string(40, 'x'));
    // 40 bytes in pieces of 4 make ten pieces with nine one-second gaps; each gap stays within the
    // 4 s wait, so only the bound on the whole body fails it.
    trickle.chunk_size = 4;
    trickle.chunk_delay = 1s;
    server.route("/trickle", trickle);
    auto text = http::fetch_text(get(server.url("/trickle")), within(4s));
    ASSERT_FALSE(text);
    EXPECT_EQ(text.error(), (Failure{FailureStep::body, "error decoding response body"}));
}

TEST_F(HttpTest, ConnectionLostInTheBodyIsDescribedByTheClient)
{
    Response cut = Response::json("{\"news\":");
    // The body is 8 bytes but 100 are announced, so the connection closes with 92 missing, and
    // that count shows up in the client's own description.
    cut.content_length = std::optional<std::uint64_t>(100);
    server.route("/cut", cut);
    auto text = http::fetch_text(get(server.url("/cut")), within(5s));
    ASSERT_FALSE(text);
    EXPECT_EQ(text.error().step, FailureStep::body);
    EXPECT_EQ(text.error().description, "transfer closed with 92 bytes remaining to read");
}

TEST_F(HttpTest, OversizedBodiesAreRefused)
{
    Response announced = Response::json("{}");
    // 17 MiB announced, past the 16 MiB limit; the endless body only passes the limit while it is
    // being read, and both must fail the same way at the body step.
    announced.content_length = std::optional<std::uint64_t>(17u << 20);
    server.route("/announced", announced);
    Response endless = Response::json("[");
    endless.endless = true;
    server.route("/endless", endless);

    for (const char* path : {"/announced", "/endless"}) {
        auto text = http::fetch_text(get(server.url(path)), within(10s));
        ASSERT_FALSE(text) << path;
        EXPECT_EQ(text.error(), (Failure{FailureStep::body, "resposta maior que o limite de 16 MiB"})) << path;
    }
}

// The bound holds for the text the launcher keeps, which can be three times
// the bytes served: every windows-1252 letter past ASCII and every invalid
// UTF-8 byte becomes two or three bytes of UTF-8.
TEST_F(HttpTest, ABodyWhoseTextPassesTheBoundOnceDecodedIsRefused)
{
    // 8 MiB of a Latin-1 letter becomes exactly 16 MiB of UTF-8, two bytes each, and is accepted;
    // one more ASCII byte passes the bound. 6 MiB that become three bytes each give 18 MiB, and 12
    // MiB of UTF-16 is 6 Mi units of 0x2020, three bytes each, also 18 MiB.
    constexpr std::size_t mib = std::size_t{1} << 20;
    const struct {
        const char* path;
        std::string body;
        const char* content_type;
        bool accepted;
    } cases[] = {
        {"/latin-at-bound", std::string(8 * mib, '\xE9'), "text/plain; charset=iso-8859-1", true},
        {"/latin-past-bound", std::string(8 * mib, '\xE9') + "a", "text/plain; charset=iso-8859-1", false},
        {"/euro-signs", std::string(6 * mib, '\x80'), "text/plain; charset=windows-1252", false},
        {"/invalid-utf8", std::string(6 * mib, '\xFF'), "text/plain; charset=utf-8", false},
        {"/utf16", std::string("\xFF\xFE") + std::string(12 * mib, '\x20'), "text/plain", false},
    };
    for (const auto& c : cases) {
        Response response;
        response.body = c.body;
        response.headers = {{"Content-Type", c.content_type}};
        server.route(c.path, response);
    }
    for (const auto& c : cases) {
        auto text = http::fetch_text(get(server.url(c.path)), within(20s));
        if (c.accepted) {
            ASSERT_TRUE(text) << c.path;
            // An accepted body must come back at its full decoded size, right at the bound and not
            // cut short.
            EXPECT_EQ(text->size(), 16 * mib) << c.path;
        } else {
            ASSERT_FALSE(text) << c.path;
            EXPECT_EQ(text.error(), (Failure{FailureStep::body, "resposta maior que o limite de 16 MiB"})) << c.path;
        }
    }
}

TEST_F(HttpTest, ASilentServerEndsTheWaitAtTheTimeOut)
{
    Response silent;
    silent.hang = true;
    server.route("/silent", silent);
    const auto start = std::chrono::steady_clock::now();
    auto text = http::fetch_text(get(server.url("/silent")), within(300ms));
    ASSERT_FALSE(text);
    EXPECT_EQ(text.error().step, FailureStep::send);
    // A server that accepts the connection but never answers fails at the send step, and well
    // before 10 s.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
}

TEST_F(HttpTest, StreamHandsOverHeadersThenEveryPiece)
{
    Response file;
    file.body = std::string(300'000, 'k');
    file.chunk_size = 50'000;
    // 300 000 bytes in pieces of 50 000 make six pieces; each of the five one-second gaps fits the
    // 4 s wait, though together they pass it.
    file.chunk_delay = 1s;  // each gap a quarter of the time-out, the five of them past it
    server.route("/pacote.zip", file);

    std::vector<http::StreamHeaders> seen;
    std::string received;
    std::size_t largest = 0;
    auto done = http::fetch_stream(
        get(server.url("/pacote.zip")), within(4s), [&](const http::StreamHeaders& h) { seen.push_back(h); },
        [&](std::span<const char> piece) {
            // The headers callback must run exactly once, before any piece arrives.
            EXPECT_EQ(seen.size(), 1u);
            largest = std::max(largest, piece.size());
            received.append(piece.data(), piece.size());
            return true;
        });
    ASSERT_TRUE(done) << done.error().description;
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].status, 200);
    EXPECT_EQ(seen[0].content_length, 300'000u);
    EXPECT_EQ(received, file.body);
    // 81 920 bytes is 80 KiB: pieces are passed on in slices no larger than that, whatever the
    // server's chunk size.
    EXPECT_LE(largest, 81'920u);
}

TEST_F(HttpTest, StreamFailures)
{
    Response missing = Response::json("{}", 404, "Not Found");
    server.route("/missing", missing);
    // The second half never comes while the client waits.
    Response stall;
    stall.body = std::string(1000, 'z');
    stall.chunk_size = 500;
    stall.hold_after = 1;
    server.route("/stall", stall);
    Response unsized;
    unsized.body = "abc";
    unsized.content_length = std::optional<std::uint64_t>();
    server.route("/unsized", unsized);

    bool headers_seen = false;
    const std::string missing_url = server.url("/missing");
    auto not_found = http::fetch_stream(
        get(missing_url), within(5s), [&](const http::StreamHeaders&) { headers_seen = true; },
        [](std::span<const char>) { return true; });
    ASSERT_FALSE(not_found);
    // A failing status ends the fetch before the headers callback is ever called.
    EXPECT_EQ(not_found.error(),
              (Failure{FailureStep::status, "HTTP status client error (404 Not Found) for url (" + missing_url + ")"}));
    EXPECT_FALSE(headers_seen);

    auto stalled = http::fetch_stream(
        get(server.url("/stall")), within(4s), [](const http::StreamHeaders&) {},
        [](std::span<const char>) { return true; });
    // hold_after = 1 sends the first 500-byte chunk and then holds the rest, so the wait for more
    // data fails at the body step.
    ASSERT_FALSE(stalled);
    EXPECT_EQ(stalled.error(), (Failure{FailureStep::body, "error decoding response body"}));

    // A piece callback returning false stops the transfer, which is reported as a body-step
    // failure.
    auto refused = http::fetch_stream(
        get(server.url("/stall")), within(5s), [](const http::StreamHeaders&) {},
        [](std::span<const char>) { return false; });
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().step, FailureStep::body);

    // Starting from 1 proves the callback overwrote it: with no Content-Length sent,
    // content_length arrives empty.
    std::optional<std::uint64_t> length = 1;
    auto without_length = http::fetch_stream(
        get(server.url("/unsized")), within(5s), [&](const http::StreamHeaders& h) { length = h.content_length; },
        [](std::span<const char>) { return true; });
    ASSERT_TRUE(without_length) << without_length.error().description;
    EXPECT_EQ(length, std::nullopt);
}

// The HTTPS server presents a loopback certificate signed by a CA made for this fixture, which the
// client does not trust until told to.
class HttpsTest : public ::testing::Test {
protected:
    NetEnvironment net;
    TestCertificates certs;
    TestServer server = TestServer::https(certs.loopback());
};

TEST_F(HttpsTest, TrustsTheCaGivenBySslCertFileOrCurlCaBundle)
{
    server.route("/news.json", Response::json("{}"));
    const std::string url = server.url("/news.json");

    // Before any trust is set the handshake fails, which is reported at the send step.
    auto untrusted = http::fetch_text(get(url), within(5s));
    ASSERT_FALSE(untrusted);
    EXPECT_EQ(untrusted.error(), (Failure{FailureStep::send, "error sending request for url (" + url + ")"}));

    net.trust(certs.ca_file());
    auto by_cert_file = http::fetch_text(get(url), within(5s));
    EXPECT_TRUE(by_cert_file) << by_cert_file.error().description;

    // SSL_CERT_FILE is unset here, so this second success rests on CURL_CA_BUNDLE alone.
    net.env().unset("SSL_CERT_FILE").set("CURL_CA_BUNDLE", certs.ca_file().string());
    auto by_bundle = http::fetch_text(get(url), within(5s));
    EXPECT_TRUE(by_bundle) << by_bundle.error().description;
}

// The CA bundle is read once and shared between requests while it stays as
// it was: a bundle replaced or rewritten is read anew, and requests running
// together all get it.
TEST_F(HttpsTest, TheSharedBundleFollowsItsFile)
{
    TestCertificates other_certs;
    TestServer other = TestServer::https(other_certs.loopback());
    server.route("/x", Response::json("{}"));
    other.route("/x", Response::json("{}"));
    const testing::TempDir dir;
    const auto bundle = dir / "bundle.pem";
    const std::string ca = testing::read_file(certs.ca_file()), other_ca = testing::read_file(other_certs.ca_file());
    testing::write_file(bundle, ca);
    net.trust(bundle);
    const auto trusted = [](const TestServer& by) { return http::fetch_text(get(by.url("/x")), within(5s)).has_value(); };

    std::vector<std::thread> together;
    std::atomic<int> passed = 0;
    // Six fetches run at once against the one bundle file, and every one of them must pass.
    for (int i = 0; i < 6; ++i) together.emplace_back([&] { passed += trusted(server) ? 1 : 0; });
    for (std::thread& request : together) request.join();
    EXPECT_EQ(passed, 6);
    EXPECT_FALSE(trusted(other));

    // Replaced, as packages replace it: a new file renamed over the old one.
    testing::write_file(dir / "bundle.new", other_ca);
    // A rename swaps in a new file at the same path, so the next request must already trust only
    // the other CA.
    std::filesystem::rename(dir / "bundle.new", bundle);
    EXPECT_FALSE(trusted(server));
    EXPECT_TRUE(trusted(other));

    // Rewritten in place.
    testing::write_file(bundle, ca + other_ca);
    // The file is rewritten in place with both CAs, so both servers must be trusted again.
    EXPECT_TRUE(trusted(server));
    EXPECT_TRUE(trusted(other));

    // Gone: curl's own refusal, as before.
    std::filesystem::remove(bundle);
    EXPECT_FALSE(trusted(server));
}

// SSL_CERT_DIR names a folder of certificates under their subject hashes
// (as c_rehash leaves them), searched besides the system's bundle.
TEST_F(HttpsTest, TrustsTheHashedFolderOfSslCertDir)
{
    server.route("/x", Response::json("{}"));
    const std::string url = server.url("/x");
    const testing::TempDir folder;
    std::string hash(16, '\0');
    // The hash is asked of the openssl command and the copy is named hash.0, the name directory
    // lookup expects; the size check guards against output that is not an eight-character hash.
    FILE* out = ::popen(("openssl x509 -hash -noout -in '" + certs.ca_file().string() + "'").c_str(), "r");
    ASSERT_NE(out, nullptr);
    hash.resize(std::fread(hash.data(), 1, hash.size(), out));
    ::pclose(out);
    hash = hash.substr(0, hash.find('\n'));
    ASSERT_EQ(hash.size(), 8u) << hash;
    std::filesystem::copy_file(certs.ca_file(), folder / (hash + ".0"));

    net.env().set("SSL_CERT_DIR", folder.path().string());
    auto by_folder = http::fetch_text(get(url), within(5s));
    EXPECT_TRUE(by_folder) << by_folder.error().description;

    std::filesystem::remove(folder / (hash + ".0"));
    // After the file is removed the folder is searched again for this request, and with no
    // matching certificate the handshake fails at send.
    auto emptied = http::fetch_text(get(url), within(5s));
    ASSERT_FALSE(emptied);
    EXPECT_EQ(emptied.error(), (Failure{FailureStep::send, "error sending request for url (" + url + ")"}));
}

TEST_F(HttpsTest, CertificatesThatDoNotFitAreRefused)
{
    net.trust(certs.ca_file());
    // Even with the CA trusted, a certificate for another host and a self-signed one both fail the
    // handshake, so no request ever reaches either server.
    for (const auto* pair : {&certs.wrong_host(), &certs.self_signed()}) {
        TestServer other = TestServer::https(*pair);
        other.route("/x", Response::json("{}"));
        const std::string url = other.url("/x");
        auto text = http::fetch_text(get(url), within(5s));
        ASSERT_FALSE(text) << pair->certificate;
        EXPECT_EQ(text.error(), (Failure{FailureStep::send, "error sending request for url (" + url + ")"}));
        EXPECT_TRUE(other.requests().empty());
    }
}

TEST_F(HttpsTest, HttpsRequestsFollowRedirectsOnlyToHttps)
{
    net.trust(certs.ca_file());
    TestServer plain = TestServer::http();
    plain.route("/manifest.json", Response::json(R"({"version":"9.9.9"})"));
    server.route("/down", Response::redirect(plain.url("/manifest.json")));
    server.route("/hop", Response::redirect("/manifest.json"));
    server.route("/manifest.json", Response::json(R"({"version":"1.2.0"})"));

    const std::string url = server.url("/down");
    // With https_redirects_only, the redirect to plain HTTP fails before any request is sent
    // there; an https-to-https hop still passes, and without the flag the same redirect is
    // followed to the plain server.
    auto refused = http::fetch_text(get(url), within(5s, true));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), (Failure{FailureStep::send, "error following redirect for url (" + url + ")"}));
    EXPECT_TRUE(plain.requests().empty());

    auto https_hop = http::fetch_text(get(server.url("/hop")), within(5s, true));
    ASSERT_TRUE(https_hop) << https_hop.error().description;
    EXPECT_EQ(*https_hop, R"({"version":"1.2.0"})");

    auto unrestricted = http::fetch_text(get(url), within(5s, false));
    ASSERT_TRUE(unrestricted) << unrestricted.error().description;
    EXPECT_EQ(*unrestricted, R"({"version":"9.9.9"})");
}

TEST_F(HttpsTest, GoesThroughTheProxyOfEitherSpelling)
{
    net.trust(certs.ca_file());
    server.route("/news.json", Response::json(R"({"via":"tunnel"})"));
    TestServer plain = TestServer::http();
    plain.route("/dynamic.json", Response::json(R"({"via":"proxy"})"));
    TestServer proxy = TestServer::proxy();
    const std::string proxy_url = "http://" + proxy.authority();

    const struct {
        const char* variable;
        bool https;
    } cases[] = {
        {"HTTPS_PROXY", true}, {"https_proxy", true}, {"ALL_PROXY", true},
        {"HTTP_PROXY", false}, {"http_proxy", false}, {"all_proxy", false},
    };
    std::size_t recorded = 0;
    // Each variable is set only for its own fetch and unset right after it, so every case adds
    // exactly one request to the proxy's record.
    for (const auto& c : cases) {
        net.env().set(c.variable, proxy_url);
        const std::string url = c.https ? server.url("/news.json") : plain.url("/dynamic.json");
        auto text = http::fetch_text(get(url), within(5s));
        net.env().unset(c.variable);
        ASSERT_TRUE(text) << c.variable << ": " << text.error().description;
        const auto seen = proxy.requests();
        ASSERT_EQ(seen.size(), ++recorded) << c.variable;
        // For an https target the proxy only opens a tunnel with CONNECT to the server's
        // authority; for plain HTTP it receives the GET with the full URL as its target.
        if (c.https) {
            EXPECT_EQ(seen.back().method, "CONNECT") << c.variable;
            EXPECT_EQ(seen.back().target, server.authority()) << c.variable;
        } else {
            EXPECT_EQ(seen.back().method, "GET") << c.variable;
            EXPECT_EQ(seen.back().target, url) << c.variable;
        }
        EXPECT_EQ(seen.back().header("User-Agent"), "KestroveLauncher/1.0") << c.variable;
    }

    // NO_PROXY, in either spelling, sends the request straight to the server.
    for (const char* variable : {"NO_PROXY", "no_proxy"}) {
        net.env().set("HTTPS_PROXY", proxy_url).set(variable, "127.0.0.1");
        auto text = http::fetch_text(get(server.url("/news.json")), within(5s));
        net.env().unset(variable);
        ASSERT_TRUE(text) << variable << ": " << text.error().description;
        EXPECT_EQ(proxy.requests().size(), recorded) << variable;
    }
}

}  // namespace
}  // namespace kestrove

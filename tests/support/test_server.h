// A real HTTP or HTTPS server (or CONNECT proxy) on 127.0.0.1, scripted per
// test: each path answers with a list of responses, and every request is
// recorded as it arrived. Runs tests/support/http_test_server.py.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "process_runner.h"
#include "temp_dir.h"
#include "test_certificates.h"

namespace kestrove::testing {

struct Response {
    int status = 200;
    std::string reason = "OK";  // empty: the status line ends after the code
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    std::chrono::milliseconds header_delay{0};  // before the status line
    std::size_t chunk_size = 0;                 // trickles the body in pieces ...
    std::chrono::milliseconds chunk_delay{0};   // ... with this pause between them
    // The Content-Length sent: the body's size by default, none when unset.
    std::optional<std::optional<std::uint64_t>> content_length;
    bool endless = false;  // keeps sending blanks after the body, without a length
    bool hang = false;     // reads the request, answers nothing
    bool latin1_head = false;  // status line and headers in ISO-8859-1 instead of UTF-8
    // Headers of a 103 answer sent before this one.
    std::optional<std::vector<std::pair<std::string, std::string>>> early_hints = std::nullopt;
    // When set, the body goes as one chunk, followed by these trailer fields.
    std::optional<std::vector<std::pair<std::string, std::string>>> trailers = std::nullopt;
    // Answered from this file instead of `body`. route() moves a large body
    // into such a file itself: the server reads the routes again for every
    // request, and a routes file of many megabytes kept it from answering a
    // small request in time on a loaded machine.
    std::optional<std::filesystem::path> body_file = std::nullopt;
    // Holds the rest of the body back after this many pieces, until the test
    // calls release_held() or the client gives up.
    std::optional<std::size_t> hold_after = std::nullopt;

    static Response json(std::string body, int status = 200, std::string reason = "OK");
    static Response redirect(std::string location, int status = 302, std::string reason = "Found");
};

struct RecordedRequest {
    std::string method;
    std::string target;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    // The value of the first header of that name (ASCII case ignored).
    std::optional<std::string> header(std::string_view name) const;
};

class TestServer {
public:
    static TestServer http();
    static TestServer https(const CertificatePair& certificate);
    // Forwards CONNECT tunnels and absolute-form requests; records them. A
    // route named by a CONNECT target ("127.0.0.1:PORT") scripts the answer
    // to it: 200 opens the tunnel after `header_delay`, `hang` never
    // answers, any other status refuses it.
    static TestServer proxy();

    TestServer(const TestServer&) = delete;
    TestServer& operator=(const TestServer&) = delete;
    ~TestServer();

    void stop();

    // Replaces the answers of one path (the last one repeats).
    void route(const std::string& path, std::vector<Response> responses);
    void route(const std::string& path, Response response) { route(path, std::vector<Response>{std::move(response)}); }
    // Sends on every answer held by `hold_after`, now and from now on.
    void release_held();

    std::uint16_t port() const { return port_; }
    // "http://127.0.0.1:PORT" + path (https for a TLS server).
    std::string url(std::string_view path) const;
    std::string authority() const;

    std::vector<RecordedRequest> requests() const;
    int connections() const;

private:
    TestServer(std::optional<CertificatePair> tls, bool proxy);
    void write_routes() const;

    TempDir dir_;
    int body_files_ = 0;
    bool tls_ = false;
    std::unique_ptr<ChildProcess> process_;
    std::uint16_t port_ = 0;
    std::vector<std::pair<std::string, std::vector<Response>>> routes_;
};

// A JSON string literal with the escapes JSON needs.
std::string json_quote(std::string_view text);

}  // namespace kestrove::testing

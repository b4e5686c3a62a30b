// The launcher's web requests: one blocking client per request, with the
// user agent, a time-out per wait, at most 10 redirects, the system's proxy
// settings and full TLS checks.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kestrove::http {

inline constexpr std::string_view user_agent = "KestroveLauncher/1.0";

// Sets up libcurl (and OpenSSL under it); every request does so first.
void global_init();
// In main, before any thread starts: global_init where libcurl's own set-up
// is not thread-safe. Where it is, the first request does it on its own
// thread (some 2 million instructions and 1.7 MiB of OpenSSL's pages that
// the window's start need not wait for).
void global_init_unless_thread_safe();

// The address, lower-cased, begins with "https://".
bool passes_https_rule(std::string_view url);

struct ClientOptions {
    // Bounds the wait for the final answer's headers, and then separately
    // the body read (or, when streaming, each single read).
    std::chrono::milliseconds timeout{std::chrono::seconds(30)};
    // Requests under the HTTPS rule follow redirects only to https.
    bool https_redirects_only = false;
};

struct Request {
    std::string method = "GET";
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
};

// Which step of the request failed; the callers pick their texts by it.
enum class FailureStep {
    build,   // the client could not be built
    send,    // connection, TLS, sending, redirects, the first wait, or an invalid address
    status,  // the answer's status was 400 to 599
    body,    // reading the body (its wait ran out, or the connection broke)
};

struct Failure {
    FailureStep step;
    std::string description;  // e.g. "error sending request for url (https://...)"
    friend bool operator==(const Failure&, const Failure&) = default;
};

// Fetches the whole body and decodes it as text (WHATWG decode with the
// charset of the final answer's MIME type, read from all its Content-Type
// headers; UTF-8 by default; a byte-order mark wins). A body
// past 16 MiB is refused, and so is one whose UTF-8 text passes 16 MiB.
[[nodiscard]] std::expected<std::string, Failure> fetch_text(const Request& request, const ClientOptions& options);

struct StreamHeaders {
    long status = 0;
    std::optional<std::uint64_t> content_length;
};

// Streams the body: `on_headers` once the final answer's headers passed the
// status check, then `on_chunk` for every piece; a chunk callback that
// returns false ends the transfer with a body failure.
[[nodiscard]] std::expected<void, Failure> fetch_stream(const Request& request, const ClientOptions& options,
                                                        const std::function<void(const StreamHeaders&)>& on_headers,
                                                        const std::function<bool(std::span<const char>)>& on_chunk);

// The decode step on its own, for tests and callers that hold raw bytes;
// `content_type` holds the values of every Content-Type header, joined by
// ", " (empty when there is none).
std::string decode_body(std::string_view bytes, std::string_view content_type);

}  // namespace kestrove::http

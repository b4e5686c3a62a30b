/*
 * Drives tests/support/http_test_server.py through files in the server's own temporary folder. The
 * constructor writes routes.json, starts the script on that folder and waits for it to write the
 * port. route() rewrites routes.json whole, and release_held() signals by creating a file.
 * requests() and connections() read back what the script leaves there. Responses go over as JSON
 * objects, with bodies in hexadecimal so any byte survives, and bodies over 64 KiB move into files
 * of their own.
 */
#include "test_server.h"

#include <algorithm>
#include <memory>
#include <stdexcept>

namespace kestrove::testing {
namespace {

namespace fs = std::filesystem;

// Only A to Z shift, since adding 32 gives the ASCII lower-case letter; every other byte, UTF-8
// ones included, stays as it is, so header names compare without a locale.
std::string lower(std::string_view text)
{
    std::string out(text);
    std::ranges::transform(out, out.begin(), [](char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; });
    return out;
}

// Two lowercase digits per byte, high nibble first: 0xA7 gives "a7". The cast keeps bytes above
// 0x7F from shifting as negative chars.
std::string to_hex(std::string_view bytes)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string hex;
    for (const char c : bytes) {
        hex += digits[static_cast<unsigned char>(c) >> 4];
        hex += digits[static_cast<unsigned char>(c) & 15];
    }
    return hex;
}

// Pairs become an array of two-element arrays rather than an object, so their order and repeated
// names survive.
std::string fields_json(const std::vector<std::pair<std::string, std::string>>& fields)
{
    std::string json = "[";
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i) json += ",";
        json += "[" + json_quote(fields[i].first) + "," + json_quote(fields[i].second) + "]";
    }
    return json + "]";
}

// Optional parts are written only when set, so the script can tell absent from empty.
std::string response_json(const Response& response)
{
    std::string json = "{\"status\":" + std::to_string(response.status) + ",\"reason\":" + json_quote(response.reason);
    json += ",\"headers\":" + fields_json(response.headers);
    if (response.early_hints) json += ",\"early_hints\":" + fields_json(*response.early_hints);
    if (response.trailers) json += ",\"trailers\":" + fields_json(*response.trailers);
    if (response.body_file) json += ",\"body_file\":" + json_quote(response.body_file->string());
    else json += ",\"body_hex\":\"" + to_hex(response.body) + "\"";
    json += ",\"header_delay_ms\":" + std::to_string(response.header_delay.count());
    json += ",\"chunk_size\":" + std::to_string(response.chunk_size);
    json += ",\"chunk_delay_ms\":" + std::to_string(response.chunk_delay.count());
    // Three states: key absent sends the body's size, an empty inner optional writes
    // "content_length":null for no header at all, and an inner 10 writes 10.
    if (response.content_length)
        json += ",\"content_length\":" + (*response.content_length ? std::to_string(**response.content_length) : "null");
    if (response.endless) json += ",\"endless\":true";
    if (response.hang) json += ",\"hang\":true";
    if (response.hold_after) json += ",\"hold_after_pieces\":" + std::to_string(*response.hold_after);
    if (response.latin1_head) json += ",\"head_encoding\":\"latin-1\"";
    return json + "}";
}

// Splits at the first blank line: the rest is the body as raw bytes, and without a blank line the
// whole text is the head and the body is empty. The request line is cut at its first two spaces;
// later lines without a colon are dropped, and a value loses its leading spaces but keeps trailing
// ones.
RecordedRequest parse_request(const std::string& raw)
{
    RecordedRequest request;
    const std::size_t head_end = raw.find("\r\n\r\n");
    const std::string head = raw.substr(0, head_end);
    request.body = head_end == std::string::npos ? "" : raw.substr(head_end + 4);
    std::size_t line_start = 0;
    bool first = true;
    // The <= lets the last line, which has no CRLF after it, be read; stepping 2 past its end then
    // ends the loop. An empty head still goes through once, as the request line.
    while (line_start <= head.size()) {
        std::size_t line_end = head.find("\r\n", line_start);
        if (line_end == std::string::npos) line_end = head.size();
        const std::string line = head.substr(line_start, line_end - line_start);
        if (first) {
            const std::size_t space = line.find(' ');
            request.method = line.substr(0, space);
            const std::size_t second = line.find(' ', space + 1);
            request.target = line.substr(space + 1, second - space - 1);
            first = false;
        } else if (const std::size_t colon = line.find(':'); colon != std::string::npos) {
            std::string value = line.substr(colon + 1);
            value.erase(0, value.find_first_not_of(' '));
            request.headers.emplace_back(line.substr(0, colon), value);
        }
        line_start = line_end + 2;
    }
    return request;
}

}  // namespace

Response Response::json(std::string body, int status, std::string reason)
{
    Response response;
    response.status = status;
    response.reason = std::move(reason);
    response.headers = {{"Content-Type", "application/json"}};
    response.body = std::move(body);
    return response;
}

Response Response::redirect(std::string location, int status, std::string reason)
{
    Response response;
    response.status = status;
    response.reason = std::move(reason);
    response.headers = {{"Location", std::move(location)}};
    return response;
}

// Both names are lowered on each comparison; the first match in arrival order wins.
std::optional<std::string> RecordedRequest::header(std::string_view name) const
{
    for (const auto& [key, value] : headers)
        if (lower(key) == lower(name)) return value;
    return std::nullopt;
}

std::string json_quote(std::string_view text)
{
    std::string out = "\"";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20) {
            static constexpr char digits[] = "0123456789abcdef";
            out += "\\u00";
            out += digits[byte >> 4];
            out += digits[byte & 15];
        } else {
            out += c;
        }
    }
    return out + "\"";
}

TestServer TestServer::http() { return TestServer(std::nullopt, false); }
TestServer TestServer::https(const CertificatePair& certificate) { return TestServer(certificate, false); }
TestServer TestServer::proxy() { return TestServer(std::nullopt, true); }

TestServer::TestServer(std::optional<CertificatePair> tls, bool proxy) : tls_(tls.has_value())
{
    // Written before the script starts, so it finds a routes file even before any route() call.
    write_routes();
    std::vector<std::string> args = {"/usr/bin/python3", KESTROVE_TEST_SUPPORT_DIR "/http_test_server.py", "--dir",
                                     dir_.path().string()};
    if (tls) args.insert(args.end(), {"--cert", tls->certificate.string(), "--key", tls->key.string()});
    if (proxy) args.emplace_back("--proxy");
    process_ = std::make_unique<ChildProcess>(std::move(args));
    const fs::path port_file = dir_ / "port";
    // Stops waiting at the port file or at the script's exit, after 20 seconds at most; the second
    // exists() tells an early exit from success. stop() ends the child here because a throwing
    // constructor never runs the destructor.
    if (!eventually([&] { return fs::exists(port_file) || !process_->running(); }, std::chrono::seconds(20)) ||
        !fs::exists(port_file)) {
        stop();
        throw std::runtime_error("the test server did not start");
    }
    // stoi reads the leading number, so a trailing newline in the file does no harm.
    port_ = static_cast<std::uint16_t>(std::stoi(read_file(port_file)));
}

TestServer::~TestServer() { stop(); }

// Resetting an already empty pointer does nothing, so the destructor may follow an explicit
// stop().
void TestServer::stop() { process_.reset(); }

void TestServer::route(const std::string& path, std::vector<Response> responses)
{
    for (Response& response : responses) {
        // Bodies of up to 65536 bytes stay inline. Larger ones go to body-1, body-2 and so on, and
        // the inline copy is cleared so routes.json stays small. A response that already names a
        // file is left alone.
        if (response.body_file || response.body.size() <= 64 * 1024) continue;
        response.body_file = dir_ / ("body-" + std::to_string(++body_files_));
        write_file(*response.body_file, response.body);
        response.body.clear();
    }
    // A known path has its whole list replaced in place; a new path is appended.
    auto found = std::ranges::find(routes_, path, &decltype(routes_)::value_type::first);
    if (found != routes_.end()) found->second = std::move(responses);
    else routes_.emplace_back(path, std::move(responses));
    write_routes();
}

void TestServer::release_held() { write_file(dir_ / "released", ""); }

void TestServer::write_routes() const
{
    std::string json = "{\"routes\":{";
    for (std::size_t i = 0; i < routes_.size(); ++i) {
        if (i) json += ",";
        json += json_quote(routes_[i].first) + ":[";
        for (std::size_t k = 0; k < routes_[i].second.size(); ++k) {
            if (k) json += ",";
            json += response_json(routes_[i].second[k]);
        }
        json += "]";
    }
    json += "}}";
    // Written under a new name and renamed over routes.json: the rename replaces it in one step,
    // so the script never reads a half-written file.
    write_file(dir_ / "routes.json.new", json);
    fs::rename(dir_ / "routes.json.new", dir_ / "routes.json");
}

std::string TestServer::authority() const { return "127.0.0.1:" + std::to_string(port_); }

std::string TestServer::url(std::string_view path) const
{
    return std::string(tls_ ? "https://" : "http://") + authority() + std::string(path);
}

std::vector<RecordedRequest> TestServer::requests() const
{
    std::vector<fs::path> files;
    std::error_code ignored;
    // Before the folder exists the error_code form yields no entries instead of throwing; .tmp
    // files are left out and the rest are sorted by path.
    for (const auto& entry : fs::directory_iterator(dir_ / "requests", ignored))
        if (entry.path().extension() != ".tmp") files.push_back(entry.path());
    std::ranges::sort(files);
    std::vector<RecordedRequest> requests;
    for (const auto& file : files) requests.push_back(parse_request(read_file(file)));
    return requests;
}

int TestServer::connections() const
{
    std::error_code missing;
    // No file yet counts as no connections.
    if (!fs::exists(dir_ / "connections", missing)) return 0;
    return std::stoi(read_file(dir_ / "connections"));
}

}  // namespace kestrove::testing

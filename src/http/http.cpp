#include "http/http.h"

#include <curl/curl.h>
#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>
#include <time.h>

#include <algorithm>
#include <charconv>
#include <memory>
#include <mutex>

#include "http/http_text.h"
#include "http/system_proxy.h"
#include "platform/env.h"
#include "platform/file.h"
#include "text/ascii.h"
#include "text/unicode.h"

namespace kestrove::http {
namespace {

using Clock = std::chrono::steady_clock;

// A text body is a small document; anything past this is a hostile server.
constexpr std::size_t text_body_limit = 16 * 1024 * 1024;
constexpr const char* body_limit_text = "resposta maior que o limite de 16 MiB";
constexpr long stream_read_size = 81'920;
constexpr long redirect_limit = 10;

const char* standard_reason_phrase(long status)
{
    switch (status) {
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 402: return "Payment Required";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 406: return "Not Acceptable";
    case 407: return "Proxy Authentication Required";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 410: return "Gone";
    case 411: return "Length Required";
    case 412: return "Precondition Failed";
    case 413: return "Payload Too Large";
    case 414: return "URI Too Long";
    case 415: return "Unsupported Media Type";
    case 416: return "Range Not Satisfiable";
    case 417: return "Expectation Failed";
    case 418: return "I'm a teapot";
    case 421: return "Misdirected Request";
    case 422: return "Unprocessable Entity";
    case 423: return "Locked";
    case 424: return "Failed Dependency";
    case 426: return "Upgrade Required";
    case 428: return "Precondition Required";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 451: return "Unavailable For Legal Reasons";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    case 505: return "HTTP Version Not Supported";
    case 506: return "Variant Also Negotiates";
    case 507: return "Insufficient Storage";
    case 508: return "Loop Detected";
    case 510: return "Not Extended";
    case 511: return "Network Authentication Required";
    default: return "";
    }
}

std::string_view trim_tabs_and_spaces(std::string_view text)
{
    while (text.starts_with(' ') || text.starts_with('\t')) text.remove_prefix(1);
    while (text.ends_with(' ') || text.ends_with('\t')) text.remove_suffix(1);
    return text;
}

std::string for_url(std::string text, const std::string& url) { return text + " for url (" + url + ")"; }

// The CA bundle and folder, taken from the environment as curl's own tool does.
struct TrustSettings {
    std::optional<std::string> ca_file;
    std::optional<std::string> ca_dir;
};

TrustSettings trust_from_environment()
{
    TrustSettings trust;
    if (auto bundle = platform::env_var("CURL_CA_BUNDLE"); bundle && !bundle->empty()) {
        trust.ca_file = bundle;
        return trust;
    }
    if (auto dir = platform::env_var("SSL_CERT_DIR"); dir && !dir->empty()) trust.ca_dir = dir;
    if (auto file = platform::env_var("SSL_CERT_FILE"); file && !file->empty()) trust.ca_file = file;
    return trust;
}

struct EasyCleanup {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct MultiCleanup {
    void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};
struct ListCleanup {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using EasyHandle = std::unique_ptr<CURL, EasyCleanup>;
using MultiHandle = std::unique_ptr<CURLM, MultiCleanup>;
using HeaderList = std::unique_ptr<curl_slist, ListCleanup>;

struct StoreRelease {
    void operator()(X509_STORE* store) const { X509_STORE_free(store); }
};
using StoreHandle = std::unique_ptr<X509_STORE, StoreRelease>;

// Loading the system's CA bundle costs some 190 million instructions and
// 1.7 MiB, and curl loads it anew for every connection. So the bundle curl
// would load for a request (the one given, or curl's built-in one) is read
// once, when the first request needs it, and its certificates are handed to
// every TLS context curl makes while the file stays as it was; a changed file
// is read anew. Everything else (the hashed folder, the flags, every check)
// stays curl's own, in each context's own store.
class SharedBundle {
public:
    // The bundle's certificates, in a store that serves only as their holder,
    // with a reference for the caller; nothing when the file cannot be
    // loaded, in which case curl loads it itself, as before, and reports why.
    StoreHandle bundle_for(const TrustSettings& trust)
    {
        std::call_once(default_once_, [this] { default_file_ = built_in_bundle(); });
        const std::string path = trust.ca_file.value_or(default_file_);
        if (path.empty()) return nullptr;
        // The coarse clock stamps file changes: a change time before this
        // moment can only be followed by a different one.
        timespec before{};
        ::clock_gettime(CLOCK_REALTIME_COARSE, &before);
        const std::optional<platform::FileStamp> stamp = platform::file_stamp(path);
        if (!stamp) return nullptr;
        const bool settled = stamp->changed_ns < std::int64_t(before.tv_sec) * 1'000'000'000 + before.tv_nsec;

        std::lock_guard lock(mutex_);
        // Requests wait here for the first one's load instead of loading too.
        if (bundle_ && path == path_ && *stamp == stamp_) return with_reference(bundle_.get());
        StoreHandle loaded(X509_STORE_new());
        if (!loaded || X509_STORE_load_file(loaded.get(), path.c_str()) != 1) return nullptr;
        // A file that may still change within this tick is not kept.
        if (!settled) return loaded;
        bundle_ = std::move(loaded);
        path_ = path;
        stamp_ = *stamp;
        return with_reference(bundle_.get());
    }

private:
    static std::string built_in_bundle()
    {
        EasyHandle easy(curl_easy_init());
        char* path = nullptr;
        if (!easy || curl_easy_getinfo(easy.get(), CURLINFO_CAINFO, &path) != CURLE_OK || !path) return {};
        return path;
    }

    static StoreHandle with_reference(X509_STORE* store)
    {
        if (X509_STORE_up_ref(store) != 1) return nullptr;
        return StoreHandle(store);
    }

    std::once_flag default_once_;
    std::string default_file_;
    std::mutex mutex_;
    StoreHandle bundle_;
    std::string path_;
    platform::FileStamp stamp_;
};

// Never destroyed: detached request threads may still use it while the process ends.
SharedBundle& shared_bundle()
{
    static auto* bundle = new SharedBundle;
    return *bundle;
}

// Adds the shared bundle's certificates (and any revocation lists it holds)
// to the store of each TLS context curl makes for the request, as loading
// the file there would have.
CURLcode add_shared_bundle(CURL*, void* ssl_context, void* bundle)
{
    X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(ssl_context));
    const STACK_OF(X509_OBJECT)* objects = X509_STORE_get0_objects(static_cast<X509_STORE*>(bundle));
    for (int i = 0; i < sk_X509_OBJECT_num(objects); ++i) {
        X509_OBJECT* object = sk_X509_OBJECT_value(objects, i);
        int added = 1;
        if (X509* certificate = X509_OBJECT_get0_X509(object)) added = X509_STORE_add_cert(store, certificate);
        else if (X509_CRL* list = X509_OBJECT_get0_X509_CRL(object)) added = X509_STORE_add_crl(store, list);
        if (added != 1) return CURLE_SSL_CACERT_BADFILE;
    }
    return CURLE_OK;
}

// The contexts curl hands to the callback are OpenSSL's only with that back end.
bool curl_uses_openssl()
{
    static const bool openssl = [] {
        const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
        return info && info->ssl_version && std::string_view(info->ssl_version).starts_with("OpenSSL/");
    }();
    return openssl;
}

// Every client of the launcher names itself the same way.
CURLcode apply_user_agent(CURL* easy) { return curl_easy_setopt(easy, CURLOPT_USERAGENT, user_agent.data()); }

// Checks the address before any connection: unparsable or hostless is a
// "builder error" without the address, another scheme one with it.
std::optional<Failure> check_address(const std::string& url)
{
    const auto [scheme, host] = scheme_and_host(url);
    if (host.empty()) return Failure{FailureStep::send, "builder error"};
    if (scheme != "http" && scheme != "https") return Failure{FailureStep::send, for_url("builder error", url)};
    return std::nullopt;
}

// One request in flight: the two waits, the final answer's status line and
// whatever the callbacks decided.
class Transfer {
public:
    Transfer(const Request& request, const ClientOptions& options, bool streaming)
        : request_(request), streaming_(streaming), wait_start_(Clock::now())
    {
        timeout_ = std::max<Clock::duration>(std::chrono::duration_cast<Clock::duration>(options.timeout),
                                             std::chrono::milliseconds(1));
        https_redirects_only_ = options.https_redirects_only;
    }

    std::function<void(const StreamHeaders&)> on_headers;
    std::function<bool(std::span<const char>)> on_chunk;

    std::expected<std::string, Failure> run();

private:
    std::optional<Failure> configure(CURL* easy, curl_slist* headers);
    [[nodiscard]] std::expected<std::string, Failure> outcome(CURLcode code);

    // True when the current wait ran out; remembers which one.
    bool wait_ran_out()
    {
        if (timed_out_) return true;
        if (Clock::now() - wait_start_ <= timeout_) return false;
        timed_out_ = final_headers_ ? FailureStep::body : FailureStep::send;
        return true;
    }

    Clock::duration time_left() const { return timeout_ - (Clock::now() - wait_start_); }

    std::size_t on_header_line(std::string_view line);
    void note_content_type(std::string_view line);
    std::string content_type() const;
    std::size_t on_body(std::string_view bytes);

    static std::size_t header_callback(char* data, std::size_t size, std::size_t count, void* self)
    {
        return static_cast<Transfer*>(self)->on_header_line(std::string_view(data, size * count));
    }
    static std::size_t write_callback(char* data, std::size_t size, std::size_t count, void* self)
    {
        return static_cast<Transfer*>(self)->on_body(std::string_view(data, size * count));
    }
    static int progress_callback(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
    {
        return static_cast<Transfer*>(self)->wait_ran_out() ? 1 : 0;
    }

    const Request& request_;
    const bool streaming_;
    bool https_redirects_only_ = false;
    Clock::duration timeout_{};
    Clock::time_point wait_start_;
    CURL* easy_ = nullptr;
    StoreHandle shared_bundle_;  // the CA bundle's certificates every TLS context of the request gets
    char error_buffer_[CURL_ERROR_SIZE] = {};

    // The answer whose headers are being read.
    long status_ = 0;
    std::string reason_;
    bool has_location_ = false;
    bool in_head_ = false;  // after its status line, before the blank line
    // Its Content-Type values, and whether the last header line was one.
    std::vector<std::string> content_types_;
    bool in_content_type_ = false;

    bool final_headers_ = false;
    std::optional<FailureStep> timed_out_;
    std::optional<Failure> refusal_;  // set by a callback that stopped the transfer
    std::string body_;
};

std::size_t Transfer::on_header_line(std::string_view line)
{
    const std::size_t accepted = line.size();
    if (line.starts_with("HTTP/")) {
        // "HTTP/1.1 404 Not Found": the code, then the phrase the server chose.
        status_ = 0;
        reason_.clear();
        has_location_ = false;
        in_head_ = true;
        content_types_.clear();
        in_content_type_ = false;
        const std::string_view rest = line.substr(std::min(line.find(' '), line.size()));
        const std::string_view trimmed = trim_blanks(rest);
        std::from_chars(trimmed.data(), trimmed.data() + trimmed.size(), status_);
        if (trimmed.size() > 3) reason_ = trim_blanks(trimmed.substr(3));
        // Old servers send the phrase in ISO-8859-1; the log holds UTF-8.
        if (!is_valid_utf8(reason_)) reason_ = decode_body(reason_, "text/plain; charset=iso-8859-1");
        return accepted;
    }
    note_content_type(line);
    if (ascii_lower(line.substr(0, 9)) == "location:" && !trim_blanks(line.substr(9)).empty()) {
        has_location_ = true;
        return accepted;
    }
    if (!trim_blanks(line).empty()) return accepted;
    in_head_ = false;

    // The end of one answer's headers: interim answers and redirects that
    // curl follows are not the final answer.
    if (status_ / 100 == 1 || (status_ / 100 == 3 && has_location_)) return accepted;
    if (wait_ran_out()) return 0;
    final_headers_ = true;
    wait_start_ = Clock::now();

    if (status_ >= 400 && status_ <= 599) {
        const char* phrase = reason_.empty() ? standard_reason_phrase(status_) : reason_.c_str();
        std::string text = status_ < 500 ? "HTTP status client error (" : "HTTP status server error (";
        text += std::to_string(status_);
        if (*phrase != '\0') text += std::string(" ") + phrase;
        text += ")";
        refusal_ = Failure{FailureStep::status, for_url(std::move(text), request_.url)};
        return 0;
    }

    curl_off_t length = -1;
    curl_easy_getinfo(easy_, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    if (!streaming_ && length > static_cast<curl_off_t>(text_body_limit)) {
        refusal_ = Failure{FailureStep::body, body_limit_text};
        return 0;
    }
    if (on_headers) {
        StreamHeaders headers;
        headers.status = status_;
        if (length >= 0) headers.content_length = static_cast<std::uint64_t>(length);
        on_headers(headers);
    }
    return accepted;
}

std::size_t Transfer::on_body(std::string_view bytes)
{
    if (!final_headers_) return bytes.size();  // body of an answer that is not the final one
    if (wait_ran_out()) return 0;
    if (streaming_) {
        wait_start_ = Clock::now();  // the bound applies to each single read
        if (on_chunk && !on_chunk(std::span<const char>(bytes.data(), bytes.size()))) {
            refusal_ = Failure{FailureStep::body, "leitura interrompida pelo destino"};
            return 0;
        }
        return bytes.size();
    }
    if (body_.size() + bytes.size() > text_body_limit) {
        refusal_ = Failure{FailureStep::body, body_limit_text};
        return 0;
    }
    body_.append(bytes);
    return bytes.size();
}

// Header values as they were sent but for the blanks around them; trailers
// after the body are not the answer's headers.
void Transfer::note_content_type(std::string_view line)
{
    if (!in_head_) return;
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    if (line.starts_with(' ') || line.starts_with('\t')) {
        // An obsolete line fold, which stands for one space.
        if (in_content_type_) (content_types_.back() += ' ') += trim_tabs_and_spaces(line);
        return;
    }
    const std::size_t colon = line.find(':');
    in_content_type_ = colon != std::string_view::npos && equals_ignoring_ascii_case(line.substr(0, colon), "content-type");
    if (in_content_type_) content_types_.emplace_back(trim_tabs_and_spaces(line.substr(colon + 1)));
}

// The values of the answer's Content-Type headers, joined as one.
std::string Transfer::content_type() const
{
    std::string joined;
    for (std::size_t i = 0; i < content_types_.size(); ++i) {
        if (i > 0) joined += ", ";
        joined += trim_tabs_and_spaces(content_types_[i]);
    }
    return joined;
}

std::optional<Failure> Transfer::configure(CURL* easy, curl_slist* headers)
{
    CURLcode code = apply_user_agent(easy);
    auto set = [&](CURLoption option, auto value) {
        if (code == CURLE_OK) code = curl_easy_setopt(easy, option, value);
    };
    set(CURLOPT_URL, request_.url.c_str());
    set(CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    set(CURLOPT_NOSIGNAL, 1L);
    set(CURLOPT_ERRORBUFFER, error_buffer_);
    set(CURLOPT_PROTOCOLS_STR, "http,https");
    set(CURLOPT_FOLLOWLOCATION, 1L);
    set(CURLOPT_MAXREDIRS, redirect_limit);
    set(CURLOPT_REDIR_PROTOCOLS_STR, https_redirects_only_ ? "https" : "http,https");
    set(CURLOPT_SSL_VERIFYPEER, 1L);
    set(CURLOPT_SSL_VERIFYHOST, 2L);

    // libcurl leaves upper-case HTTP_PROXY alone and knows nothing of the
    // Internet settings, so the proxy is chosen here and set explicitly ("" means none).
    const bool https = ascii_lower(std::string_view(request_.url).substr(0, 8)) == "https://";
    const ProxyChoice proxy = choose_proxy(request_.url);
    set(CURLOPT_PROXY, proxy.proxy.c_str());
    set(CURLOPT_NOPROXY, proxy.no_proxy.c_str());
    // The proxy's answer to CONNECT is not the server's: kept from the
    // header callback, it never ends the first wait nor meets the status check.
    set(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);

    // The shared bundle stands in for the file curl would load. A TLS proxy
    // has a bundle of its own, whose context the callback would reach too.
    const TrustSettings trust = trust_from_environment();
    const bool tls_proxy = ascii_lower(std::string_view(proxy.proxy).substr(0, 8)) == "https://";
    if (https && !tls_proxy && curl_uses_openssl()) shared_bundle_ = shared_bundle().bundle_for(trust);
    if (shared_bundle_) {
        set(CURLOPT_CAINFO, static_cast<const char*>(nullptr));
        set(CURLOPT_SSL_CTX_FUNCTION, &add_shared_bundle);
        set(CURLOPT_SSL_CTX_DATA, static_cast<void*>(shared_bundle_.get()));
    } else if (trust.ca_file) {
        set(CURLOPT_CAINFO, trust.ca_file->c_str());
    }
    if (trust.ca_dir) set(CURLOPT_CAPATH, trust.ca_dir->c_str());

    if (request_.method == "POST") {
        set(CURLOPT_POST, 1L);
        set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request_.body.size()));
        set(CURLOPT_POSTFIELDS, request_.body.c_str());
    } else if (request_.method != "GET") {
        set(CURLOPT_CUSTOMREQUEST, request_.method.c_str());
    }
    if (headers) set(CURLOPT_HTTPHEADER, headers);

    set(CURLOPT_HEADERFUNCTION, &Transfer::header_callback);
    set(CURLOPT_HEADERDATA, this);
    set(CURLOPT_WRITEFUNCTION, &Transfer::write_callback);
    set(CURLOPT_WRITEDATA, this);
    set(CURLOPT_XFERINFOFUNCTION, &Transfer::progress_callback);
    set(CURLOPT_XFERINFODATA, this);
    set(CURLOPT_NOPROGRESS, 0L);
    if (streaming_) set(CURLOPT_BUFFERSIZE, stream_read_size);

    if (code != CURLE_OK) return Failure{FailureStep::build, curl_easy_strerror(code)};
    return std::nullopt;
}

std::expected<std::string, Failure> Transfer::run()
{
    global_init();
    EasyHandle easy(curl_easy_init());
    MultiHandle multi(curl_multi_init());
    if (!easy || !multi) return std::unexpected(Failure{FailureStep::build, curl_easy_strerror(CURLE_FAILED_INIT)});
    easy_ = easy.get();

    HeaderList headers;
    for (const auto& [name, value] : request_.headers) {
        curl_slist* grown = curl_slist_append(headers.get(), (name + ": " + value).c_str());
        if (!grown) return std::unexpected(Failure{FailureStep::build, curl_easy_strerror(CURLE_OUT_OF_MEMORY)});
        headers.release();
        headers.reset(grown);
    }
    if (auto failed = configure(easy.get(), headers.get())) return std::unexpected(*failed);
    if (auto bad = check_address(request_.url)) return std::unexpected(*bad);

    // The multi interface lets the loop wake up when a wait runs out, even
    // in phases where curl itself calls no callback.
    wait_start_ = Clock::now();
    if (curl_multi_add_handle(multi.get(), easy.get()) != CURLM_OK)
        return std::unexpected(Failure{FailureStep::build, curl_easy_strerror(CURLE_FAILED_INIT)});
    std::optional<CURLcode> finished;
    for (;;) {
        int running = 0;
        if (curl_multi_perform(multi.get(), &running) != CURLM_OK) {
            finished = CURLE_FAILED_INIT;
            break;
        }
        int queued = 0;
        while (CURLMsg* message = curl_multi_info_read(multi.get(), &queued))
            if (message->msg == CURLMSG_DONE) finished = message->data.result;
        if (finished || running == 0 || wait_ran_out()) break;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(time_left()).count();
        curl_multi_poll(multi.get(), nullptr, 0, static_cast<int>(std::clamp<long long>(left + 1, 1, 1000)), nullptr);
    }
    curl_multi_remove_handle(multi.get(), easy.get());
    return outcome(finished.value_or(CURLE_ABORTED_BY_CALLBACK));
}

std::expected<std::string, Failure> Transfer::outcome(CURLcode code)
{
    if (refusal_) return std::unexpected(*refusal_);
    if (timed_out_ == FailureStep::send)
        return std::unexpected(Failure{FailureStep::send, for_url("error sending request", request_.url)});
    if (timed_out_ == FailureStep::body) return std::unexpected(Failure{FailureStep::body, "error decoding response body"});
    if (code == CURLE_OK) {
        if (!final_headers_) return std::unexpected(Failure{FailureStep::send, for_url("error sending request", request_.url)});
        if (streaming_) return std::string();
        // The bound is on the text kept, which may be three times the bytes
        // served, so that a cache of it can always be read back.
        std::string text = decode_body(body_, content_type());
        if (text.size() > text_body_limit) return std::unexpected(Failure{FailureStep::body, body_limit_text});
        return text;
    }
    long redirects = 0;
    curl_easy_getinfo(easy_, CURLINFO_REDIRECT_COUNT, &redirects);
    // A redirect past the limit, to a scheme not allowed, or to a broken address.
    const bool redirect_refused = code == CURLE_TOO_MANY_REDIRECTS ||
                                  (has_location_ && status_ / 100 == 3 &&
                                   (code == CURLE_UNSUPPORTED_PROTOCOL || code == CURLE_URL_MALFORMAT));
    if (redirect_refused) return std::unexpected(Failure{FailureStep::send, for_url("error following redirect", request_.url)});
    if (!final_headers_) return std::unexpected(Failure{FailureStep::send, for_url("error sending request", request_.url)});
    // The connection broke while the body was read: curl's own words.
    const std::string detail = error_buffer_[0] != '\0' ? error_buffer_ : curl_easy_strerror(code);
    return std::unexpected(Failure{FailureStep::body, detail});
}

}  // namespace

void global_init()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

void global_init_unless_thread_safe()
{
    // Known when building: asking libcurl here touches its pages and those of
    // libraries it names its version after (0.7 MiB at the first frame).
#ifndef KESTROVE_CURL_SETUP_THREAD_SAFE
    global_init();
#endif
}

bool passes_https_rule(std::string_view url)
{
    // Full Unicode lower-casing maps no other character onto "https://", so
    // comparing the first eight bytes without ASCII case is the same test.
    return url.size() >= 8 && ascii_lower(url.substr(0, 8)) == "https://";
}

std::expected<std::string, Failure> fetch_text(const Request& request, const ClientOptions& options)
{
    Transfer transfer(request, options, false);
    return transfer.run();
}

std::expected<void, Failure> fetch_stream(const Request& request, const ClientOptions& options,
                                          const std::function<void(const StreamHeaders&)>& on_headers,
                                          const std::function<bool(std::span<const char>)>& on_chunk)
{
    Transfer transfer(request, options, true);
    transfer.on_headers = on_headers;
    transfer.on_chunk = on_chunk;
    auto result = transfer.run();
    if (!result) return std::unexpected(std::move(result.error()));
    return {};
}

}  // namespace kestrove::http

#include "http/system_proxy.h"

#include <curl/curl.h>

#include <memory>
#include <vector>

#include "http/http_text.h"
#include "platform/env.h"
#include "platform/registry.h"
#include "text/ascii.h"
#include "text/unicode.h"

namespace kestrove::http {
namespace {

constexpr std::string_view internet_settings_key = "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";

// The lower-case variable wins, as in curl's own lookup; empty counts as unset.
std::optional<std::string> proxy_variable(std::string_view lower_name)
{
    // The lower-case name is tried before the upper-case one, so "https_proxy" wins over
    // "HTTPS_PROXY". An empty value falls through to the next name, and two empty values give
    // nothing.
    for (const std::string& name : {std::string(lower_name), ascii_upper(lower_name)})
        if (auto value = platform::env_var(name); value && !value->empty()) return value;
    return std::nullopt;
}

// Splits on ';', trims each piece and drops the empty ones, so "a; ;b;" gives "a" and "b". The
// views point into `list`, so the caller's text must outlive them.
std::vector<std::string_view> split_entries(std::string_view list)
{
    std::vector<std::string_view> entries;
    for (;;) {
        const std::size_t semicolon = list.find(';');
        const std::string_view entry = trim_blanks(list.substr(0, semicolon));
        if (!entry.empty()) entries.push_back(entry);
        if (semicolon == std::string_view::npos) return entries;
        list.remove_prefix(semicolon + 1);
    }
}

// "host:port" with or without "http://"; Windows takes a proxy without a
// port on port 80, where curl would take 1080.
std::optional<std::string> proxy_address(std::string_view entry)
{
    entry = trim_blanks(entry);
    if (entry.size() >= 7 && equals_ignoring_ascii_case(entry.substr(0, 7), "http://")) entry.remove_prefix(7);
    while (entry.ends_with('/')) entry.remove_suffix(1);
    if (entry.empty()) return std::nullopt;
    const std::size_t bracket = entry.rfind(']');
    const std::size_t colon = entry.rfind(':');
    const bool has_port = colon != std::string_view::npos && (bracket == std::string_view::npos || colon > bracket);
    return "http://" + std::string(entry) + (has_port ? "" : ":80");
}

// A ProxyOverride pattern: "*" stands for any run of characters.
bool matches_pattern(std::string_view pattern, std::string_view host)
{
    // Matching uses a single backtrack point. `star` records the last '*' and `star_host` the host
    // position it started at. On a mismatch the star absorbs one more host character and matching
    // resumes after it. For example, "*.corp" against "a.corp" fails at 'a', retries from h=1,
    // then matches ".corp" to the end. The comparison is case-sensitive, so the caller lower-cases
    // both sides.
    std::size_t p = 0, h = 0;
    std::optional<std::size_t> star;
    std::size_t star_host = 0;
    while (h < host.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            star_host = h;
        } else if (p < pattern.size() && pattern[p] == host[h]) {
            ++p;
            ++h;
        } else if (star) {
            p = *star + 1;
            h = ++star_host;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

bool bypassed(std::string_view bypass, std::string_view host)
{
    // Both the host and each pattern are fully lower-cased. The first entry that matches ends the
    // search.
    const std::string lower_host = to_lower_full(host);
    for (std::string_view entry : split_entries(bypass)) {
        const std::string pattern = to_lower_full(entry);
        if (pattern == "<local>") {
            // "<local>" bypasses any host without a dot, such as "intranet", but not
            // "intranet.corp".
            if (lower_host.find('.') == std::string::npos) return true;
        } else if (matches_pattern(pattern, lower_host)) {
            return true;
        }
    }
    return false;
}

// A deleter that lets unique_ptr free the CURLU handle on every return path of scheme_and_host.
struct UrlCleanup {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

}  // namespace

std::pair<std::string, std::string> scheme_and_host(std::string_view url)
{
    std::unique_ptr<CURLU, UrlCleanup> parsed(curl_url());
    const std::string text(url);
    // CURLU_NON_SUPPORT_SCHEME lets curl accept schemes it has no support for. A parse failure
    // returns two empty strings, which makes choose_proxy skip the Internet settings.
    if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
        return {};
    std::pair<std::string, std::string> parts;
    for (auto [part, out] : {std::pair{CURLUPART_SCHEME, &parts.first}, std::pair{CURLUPART_HOST, &parts.second}}) {
        char* text = nullptr;
        // A part curl cannot give leaves its string empty. A part it can give is ASCII
        // lower-cased.
        if (curl_url_get(parsed.get(), part, &text, 0) == CURLUE_OK && text != nullptr) *out = ascii_lower(text);
        curl_free(text);
    }
    return parts;
}

InternetSettings read_internet_settings()
{
    InternetSettings settings;
    const auto key = platform::RegistryKey::open(platform::RegistryHive::current_user, internet_settings_key);
    // A missing key gives disabled settings with empty texts. A missing ProxyEnable value counts
    // as 0.
    if (!key) return settings;
    settings.enabled = key->read_dword("ProxyEnable").value_or(0) != 0;
    settings.server = key->read_text("ProxyServer").value_or("");
    settings.bypass = key->read_text("ProxyOverride").value_or("");
    return settings;
}

std::optional<std::string> internet_settings_proxy(const InternetSettings& settings, std::string_view scheme,
                                                   std::string_view host)
{
    // The bypass list is checked before the server text, so a bypassed host goes direct even when
    // the proxy is enabled.
    if (!settings.enabled || bypassed(settings.bypass, host)) return std::nullopt;
    // Without any '=', the whole ProxyServer text is one address for every scheme.
    if (settings.server.find('=') == std::string::npos) return proxy_address(settings.server);
    // "http=host:port;https=host:port": a scheme not named goes direct.
    for (std::string_view entry : split_entries(settings.server)) {
        const std::size_t equals = entry.find('=');
        if (equals == std::string_view::npos) continue;
        if (equals_ignoring_ascii_case(trim_blanks(entry.substr(0, equals)), scheme))
            return proxy_address(entry.substr(equals + 1));
    }
    return std::nullopt;
}

ProxyChoice choose_proxy(std::string_view url)
{
    ProxyChoice choice;
    // NO_PROXY is honoured whichever setting names the proxy.
    choice.no_proxy = proxy_variable("no_proxy").value_or("");
    const auto [scheme, host] = scheme_and_host(url);
    const bool https = scheme == "https";
    const std::optional<std::string> for_scheme = proxy_variable(https ? "https_proxy" : "http_proxy");
    const std::optional<std::string> for_all = proxy_variable("all_proxy");
    // A variable that names a proxy for either scheme puts the variables in
    // charge, so the Internet settings never mix with them.
    if (for_scheme || for_all || proxy_variable(https ? "http_proxy" : "https_proxy")) {
        // The scheme's own variable beats all_proxy.
        choice.proxy = for_scheme.value_or(for_all.value_or(""));
        return choice;
    }
    // An address curl cannot parse goes direct.
    if (scheme.empty() || host.empty()) return choice;
    choice.proxy = internet_settings_proxy(read_internet_settings(), scheme, host).value_or("");
    return choice;
}

}  // namespace kestrove::http

// The proxy a request goes through: the environment variables when one
// names a proxy, else the current user's Windows Internet settings.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace kestrove::http {

// ProxyEnable, ProxyServer and ProxyOverride of the current user's
// "Software\Microsoft\Windows\CurrentVersion\Internet Settings".
struct InternetSettings {
    bool enabled = false;
    std::string server;
    std::string bypass;
};

[[nodiscard]] InternetSettings read_internet_settings();

// The proxy ("http://host:port") the settings send a request of this scheme
// ("http" or "https") to this host through, as Windows applies them:
// nothing for a direct request.
[[nodiscard]] std::optional<std::string> internet_settings_proxy(const InternetSettings& settings,
                                                                 std::string_view scheme, std::string_view host);

// The address's scheme and host as curl parses it, lower-cased; both empty
// when it cannot be parsed.
[[nodiscard]] std::pair<std::string, std::string> scheme_and_host(std::string_view url);

struct ProxyChoice {
    std::string proxy;     // empty: direct
    std::string no_proxy;  // curl's list of hosts that go direct
};

// For a request to `url` (an http or https address).
[[nodiscard]] ProxyChoice choose_proxy(std::string_view url);

}  // namespace kestrove::http

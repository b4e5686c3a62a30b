// The current user's Windows Internet settings, honoured as Windows applies
// them when no environment variable names a proxy: each form read from the
// registry file, and requests routed through a real squid or sent direct.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

#include "http/http.h"
#include "http/system_proxy.h"
#include "http_printers.h"
#include "net_environment.h"
#include "process_runner.h"
#include "registry_fixture.h"
#include "squid_proxy.h"
#include "test_certificates.h"
#include "test_server.h"

namespace kestrove {
namespace {

using namespace std::chrono_literals;
using http::InternetSettings;
using testing::NetEnvironment;
using testing::RegistryFixture;
using testing::Response;
using testing::SquidProxy;
using testing::TestCertificates;
using testing::TestServer;

// The key line of a registry export; each write puts it before its value lines, so they land in
// the current user's Internet Settings key.
constexpr const char* settings_key =
    "[HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings]\n";

TEST(InternetSettingsProxy, EachFormAsWindowsReadsIt)
{
    const struct {
        const char* what;
        InternetSettings settings;
        const char* scheme;
        const char* host;
        std::optional<std::string> proxy;
    } cases[] = {
        {"off", {false, "proxy:8080", ""}, "https", "example.com", std::nullopt},
        {"one proxy for every scheme", {true, "proxy:8080", ""}, "https", "example.com", "http://proxy:8080"},
        {"one proxy, plain http", {true, "proxy:8080", ""}, "http", "example.com", "http://proxy:8080"},
        {"with http://", {true, "http://proxy:8080", ""}, "https", "example.com", "http://proxy:8080"},
        {"with HTTP:// and a slash", {true, "HTTP://proxy:8080/", ""}, "https", "example.com", "http://proxy:8080"},
        {"blanks around", {true, "  proxy:8080 ", ""}, "http", "example.com", "http://proxy:8080"},
        {"no port is port 80", {true, "proxy", ""}, "http", "example.com", "http://proxy:80"},
        {"an IPv6 proxy without a port", {true, "[::1]", ""}, "http", "example.com", "http://[::1]:80"},
        {"an IPv6 proxy with a port", {true, "[::1]:3128", ""}, "http", "example.com", "http://[::1]:3128"},
        {"empty", {true, "", ""}, "http", "example.com", std::nullopt},
        {"per scheme: https", {true, "http=a:1;https=b:2", ""}, "https", "example.com", "http://b:2"},
        {"per scheme: http", {true, "http=a:1;https=b:2", ""}, "http", "example.com", "http://a:1"},
        {"per scheme with http:// and blanks", {true, " https = http://b:2 ; ftp=c:3", ""}, "https", "example.com",
         "http://b:2"},
        {"per scheme, letter case ignored", {true, "HTTPS=b:2", ""}, "https", "example.com", "http://b:2"},
        {"a scheme not named goes direct", {true, "http=a:1;ftp=c:3", ""}, "https", "example.com", std::nullopt},
        {"socks names no web scheme", {true, "socks=s:1080", ""}, "http", "example.com", std::nullopt},
        {"an entry without a scheme among named ones", {true, "a:1;https=b:2", ""}, "http", "example.com",
         std::nullopt},
        {"bypassed by name", {true, "proxy:8080", "example.com"}, "https", "example.com", std::nullopt},
        {"bypass ignores letter case", {true, "proxy:8080", "EXAMPLE.com"}, "https", "Example.COM", std::nullopt},
        {"bypass is the whole name", {true, "proxy:8080", "example.com"}, "https", "www.example.com",
         "http://proxy:8080"},
        {"a wildcard in front", {true, "proxy:8080", "*.example.com"}, "https", "www.example.com", std::nullopt},
        {"a wildcard in front needs the dot", {true, "proxy:8080", "*.example.com"}, "https", "example.com",
         "http://proxy:8080"},
        {"a wildcard at the end", {true, "proxy:8080", "10.*"}, "http", "10.1.2.3", std::nullopt},
        {"a wildcard inside", {true, "proxy:8080", "192.168.*.1"}, "http", "192.168.77.1", std::nullopt},
        {"a wildcard inside, no match", {true, "proxy:8080", "192.168.*.1"}, "http", "192.168.77.2",
         "http://proxy:8080"},
        {"two wildcards", {true, "proxy:8080", "*exa*le*"}, "http", "my.example.org", std::nullopt},
        {"a list, blanks around", {true, "proxy:8080", "intra.net ; *.corp; 10.*"}, "http", "x.corp", std::nullopt},
        {"a list without a match", {true, "proxy:8080", "intra.net;*.corp;10.*"}, "http", "corp.example",
         "http://proxy:8080"},
        {"<local>: a name without a dot", {true, "proxy:8080", "<local>"}, "http", "intranet", std::nullopt},
        {"<local>: letter case ignored", {true, "proxy:8080", "<LOCAL>"}, "http", "intranet", std::nullopt},
        {"<local>: a name with a dot", {true, "proxy:8080", "<local>"}, "http", "intra.net", "http://proxy:8080"},
        {"<local>: an address has dots", {true, "proxy:8080", "<local>"}, "http", "127.0.0.1", "http://proxy:8080"},
        {"bypass before the scheme's proxy", {true, "https=b:2", "*"}, "https", "anything", std::nullopt},
    };
    // EXPECT_EQ does not stop the loop, so every row is checked, and the label streamed after a
    // failure names the row.
    for (const auto& c : cases)
        EXPECT_EQ(http::internet_settings_proxy(c.settings, c.scheme, c.host), c.proxy) << c.what;
}

// Writes registry exports and checks the three fields read_internet_settings returns for each.
TEST(InternetSettingsProxy, AreReadFromTheCurrentUsersKey)
{
    NetEnvironment net;
    RegistryFixture registry;
    const struct {
        const char* what;
        std::string values;
        InternetSettings expected;
    } cases[] = {
        {"all three",
         "\"ProxyEnable\"=dword:00000001\n\"ProxyServer\"=\"127.0.0.1:3128\"\n\"ProxyOverride\"=\"<local>;*.corp\"\n",
         {true, "127.0.0.1:3128", "<local>;*.corp"}},
        {"enabled by any number but 0", "\"ProxyEnable\"=dword:00000002\n", {true, "", ""}},
        {"disabled", "\"ProxyEnable\"=dword:00000000\n\"ProxyServer\"=\"p:1\"\n", {false, "p:1", ""}},
        {"missing ProxyEnable is off", "\"ProxyServer\"=\"p:1\"\n", {false, "p:1", ""}},
        {"ProxyEnable as text is off", "\"ProxyEnable\"=\"1\"\n\"ProxyServer\"=\"p:1\"\n", {false, "p:1", ""}},
        {"value names without letter case", "\"proxyenable\"=dword:00000001\n\"PROXYSERVER\"=\"p:1\"\n",
         {true, "p:1", ""}},
    };
    // The rows rely on each export replacing the key's earlier values. The second row names no
    // ProxyServer and expects an empty server, although the first row set one.
    for (const auto& c : cases) {
        registry.write_export(settings_key + c.values);
        // The fields are compared one by one, each failure tagged with the row's label.
        const InternetSettings read = http::read_internet_settings();
        EXPECT_EQ(read.enabled, c.expected.enabled) << c.what;
        EXPECT_EQ(read.server, c.expected.server) << c.what;
        EXPECT_EQ(read.bypass, c.expected.bypass) << c.what;
    }
    // Another hive or key is not the current user's setting.
    registry.write_export("[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings]\n"
                          "\"ProxyEnable\"=dword:00000001\n\"ProxyServer\"=\"p:1\"\n");
    // This also relies on replacement: the last row left ProxyEnable at 1 under the current user,
    // so an export that only added values would read as enabled.
    EXPECT_FALSE(http::read_internet_settings().enabled);
}

// The two outcomes the routing tests tell apart.
enum class Route { direct, proxied };

// Lets gtest print a Route as a word in EXPECT_EQ failures.
std::ostream& operator<<(std::ostream& out, Route route)
{
    return out << (route == Route::direct ? "direct" : "proxied");
}

// Requests to a plain and a TLS server on loopback, and whether squid carried them.
class RoutedByTheSettings : public ::testing::Test {
protected:
    // Trusts the test CA so the fetch in https_route can verify the TLS server's loopback
    // certificate, whether or not it goes through a tunnel.
    RoutedByTheSettings() { net.trust(certs.ca_file()); }

    // Every call writes the whole key afresh with only the given value lines.
    void settings(const std::string& values) { registry.write_export(settings_key + values); }
    // ProxyOverride is written only for a non-empty bypass, so the default leaves that value
    // absent rather than empty.
    void enabled_with(const std::string& server_value, const std::string& bypass = "")
    {
        std::string values = "\"ProxyEnable\"=dword:00000001\n";
        values += "\"ProxyServer\"=" + RegistryFixture::quoted(server_value) + "\n";
        if (!bypass.empty()) values += "\"ProxyOverride\"=" + RegistryFixture::quoted(bypass) + "\n";
        settings(values);
    }

    // Squid names itself in the Via header of what it forwards.
    Route http_route(const std::string& host = "127.0.0.1")
    {
        // A fresh path on each call, numbered by requests_, so the last request the server saw can
        // be tied to this call and not an earlier one.
        const std::string path = "/case-" + std::to_string(++requests_);
        plain.route(path, Response::json("{}"));
        const std::string url = "http://" + host + ":" + std::to_string(plain.port()) + path;
        auto fetched = http::fetch_text({.method = "GET", .url = url, .headers = {}, .body = {}}, {.timeout = 5s});
        // A failed fetch is reported, but the route is still judged from what the server saw.
        EXPECT_TRUE(fetched) << url << ": " << fetched.error().description;
        const auto seen = plain.requests();
        // A proxy sends the whole address on, squid as it came, and the test server's too.
        if (seen.empty() || !seen.back().target.ends_with(path)) {
            ADD_FAILURE() << url << " never reached the server";
            return Route::direct;
        }
        // Only a Via naming kestrove-test-proxy counts as proxied. A request carried by another
        // proxy, such as the one in TheEnvironmentVariablesWin, reads as direct.
        const auto via = seen.back().header("Via");
        return via && via->find("kestrove-test-proxy") != std::string::npos ? Route::proxied : Route::direct;
    }

    // A tunnel shows only in squid's log, written once the tunnel closes; a
    // request through squid that is logged after it shows that the tunnel
    // would have been logged by then.
    Route https_route()
    {
        // Counts log entries equal to squid's line for a successful CONNECT to the TLS server's
        // authority, once before and once after the fetch.
        const std::string connect = "CONNECT " + tls.authority() + " 200";
        const auto tunnels = [&] { return std::ranges::count(squid.access_log(), connect); };
        // Taken before the fetch because earlier calls in the same test may already have logged
        // tunnels.
        const auto before = tunnels();
        auto fetched = http::fetch_text({.method = "GET", .url = tls.url("/news.json"), .headers = {}, .body = {}},
                                        {.timeout = 5s});
        EXPECT_TRUE(fetched) << fetched.error().description;

        // The marker path takes the same counter, so it never repeats a path from http_route.
        const std::string marker = "/marker-" + std::to_string(++requests_);
        plain.route(marker, Response::json("{}"));
        {
            // The block bounds the override: the marker goes through squid whatever the registry
            // says, and later requests are back under the settings.
            testing::EnvOverride through_squid;
            through_squid.set("HTTP_PROXY", squid.url());
            EXPECT_TRUE(http::fetch_text({.method = "GET", .url = plain.url(marker), .headers = {}, .body = {}},
                                         {.timeout = 5s}));
        }
        const std::string marker_line = "GET " + plain.url(marker) + " 200";
        // Retries until exactly one marker line shows; the tunnel count is read only after that.
        EXPECT_TRUE(testing::eventually([&] { return std::ranges::count(squid.access_log(), marker_line) == 1; }));
        return tunnels() > before ? Route::proxied : Route::direct;
    }

    // Members are built in declaration order. certs comes before tls, which takes
    // certs.loopback(), and net exists before the constructor body calls trust.
    NetEnvironment net;
    RegistryFixture registry;
    TestCertificates certs;
    TestServer plain = TestServer::http();
    TestServer tls = TestServer::https(certs.loopback());
    SquidProxy squid;
    // Shared by both route helpers so that no path repeats within one test.
    int requests_ = 0;

    // Runs after the constructor, so the TLS route exists before any test body fetches it.
    void SetUp() override { tls.route("/news.json", Response::json(R"({"news":[]})")); }
};

// The first check runs before this test writes any settings. The loop then tries three forms that
// leave the proxy off: ProxyServer alone, ProxyEnable 0, and ProxyEnable as text.
TEST_F(RoutedByTheSettings, NoSettingsOrProxyEnableOffGoDirect)
{
    EXPECT_EQ(http_route(), Route::direct);
    const std::string server_value = RegistryFixture::quoted(squid.authority());
    for (const std::string& off : {"\"ProxyServer\"=" + server_value + "\n",
                                   "\"ProxyEnable\"=dword:00000000\n\"ProxyServer\"=" + server_value + "\n",
                                   "\"ProxyEnable\"=\"1\"\n\"ProxyServer\"=" + server_value + "\n"}) {
        settings(off);
        EXPECT_EQ(http_route(), Route::direct) << off;
        EXPECT_EQ(https_route(), Route::direct) << off;
    }
}

TEST_F(RoutedByTheSettings, OneProxyServesEveryScheme)
{
    // Three spellings of the same server; each must send both schemes through squid.
    for (const std::string& form : {squid.authority(), "http://" + squid.authority(), "HTTP://" + squid.authority()}) {
        enabled_with(form);
        EXPECT_EQ(http_route(), Route::proxied) << form;
        EXPECT_EQ(https_route(), Route::proxied) << form;
    }
}

// Each row names squid for some schemes. The ftp row shows that a scheme other than http or https
// sends both of them direct.
TEST_F(RoutedByTheSettings, ProxiesPerSchemeSendOtherSchemesDirect)
{
    const struct {
        std::string server_value;
        Route http;
        Route https;
    } cases[] = {
        {"http=" + squid.authority(), Route::proxied, Route::direct},
        {"https=" + squid.authority(), Route::direct, Route::proxied},
        {"http=http://" + squid.authority() + ";https=http://" + squid.authority(), Route::proxied, Route::proxied},
        {"ftp=" + squid.authority(), Route::direct, Route::direct},
    };
    for (const auto& c : cases) {
        enabled_with(c.server_value);
        EXPECT_EQ(http_route(), c.http) << c.server_value;
        EXPECT_EQ(https_route(), c.https) << c.server_value;
    }
}

TEST_F(RoutedByTheSettings, TheOverrideListSendsItsHostsDirect)
{
    const struct {
        const char* bypass;
        const char* host;
        Route route;
    } cases[] = {
        {"127.0.0.1", "127.0.0.1", Route::direct},
        {"127.0.0.12", "127.0.0.1", Route::proxied},
        {"127.0.0.*", "127.0.0.1", Route::direct},
        {"*.0.0.1", "127.0.0.1", Route::direct},
        {"127.*.1", "127.0.0.1", Route::direct},
        {"10.*; *.corp ;127.0.0.1", "127.0.0.1", Route::direct},
        {"10.*;*.corp", "127.0.0.1", Route::proxied},
        {"LOCALHOST", "localhost", Route::direct},
        {"<local>", "localhost", Route::direct},
        {"<local>", "127.0.0.1", Route::proxied},
    };
    for (const auto& c : cases) {
        enabled_with(squid.authority(), c.bypass);
        EXPECT_EQ(http_route(c.host), c.route) << c.bypass << " for " << c.host;
    }
    // The TLS server is expected to match the same way: "127.0.0.*" sends it direct, and "<local>"
    // leaves it on squid.
    enabled_with(squid.authority(), "127.0.0.*");
    EXPECT_EQ(https_route(), Route::direct);
    enabled_with(squid.authority(), "<local>");
    EXPECT_EQ(https_route(), Route::proxied);
}

TEST_F(RoutedByTheSettings, TheEnvironmentVariablesWin)
{
    // A second proxy that is not squid, so its Via lacks squid's name, and its own request count
    // shows what it carried.
    TestServer other = TestServer::proxy();
    enabled_with(squid.authority());

    // A variable for the request's scheme takes it through its own proxy.
    net.env().set("HTTP_PROXY", "http://" + other.authority());
    // The route reads as direct because the request went through other instead of squid, and the
    // assertion on other's count confirms that.
    EXPECT_EQ(http_route(), Route::direct);  // squid never saw it
    ASSERT_EQ(other.requests().size(), 1u);
    // One for the other scheme alone still puts the variables in charge.
    EXPECT_EQ(https_route(), Route::direct);
    // Removed so the checks that follow see only NO_PROXY beside the settings.
    net.env().unset("HTTP_PROXY");

    // NO_PROXY names no proxy, so the settings apply, and it holds for them too.
    net.env().set("NO_PROXY", "127.0.0.1");
    EXPECT_EQ(http_route(), Route::direct);
    net.env().set("NO_PROXY", "example.com");
    EXPECT_EQ(http_route(), Route::proxied);
}

}  // namespace
}  // namespace kestrove

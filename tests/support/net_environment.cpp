#include "net_environment.h"

namespace kestrove::testing {

NetEnvironment::NetEnvironment()
{
    for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY",
                             "no_proxy", "NO_PROXY"})
        env_.unset(name);
    // Nor a registry of the machine's own, whose Internet settings may name one.
    env_.unset("KESTROVE_REGISTRY_FILE");
    // No CA of the machine's own environment may stand in for the test's.
    env_.unset("CURL_CA_BUNDLE").unset("SSL_CERT_DIR").unset("SSL_CERT_FILE");
}

void NetEnvironment::trust(const std::filesystem::path& ca_file) { env_.set("SSL_CERT_FILE", ca_file.string()); }

}  // namespace kestrove::testing

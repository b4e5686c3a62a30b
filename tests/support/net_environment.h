// The environment a loopback request test needs: no proxy from the machine
// (its variables or its registry's Internet settings)
// and, when given, trust in the test's own CA only.
#pragma once

#include <filesystem>

#include "env_override.h"

namespace kestrove::testing {

class NetEnvironment {
public:
    NetEnvironment();
    // Trusts only this CA, through SSL_CERT_FILE as a user would set it.
    void trust(const std::filesystem::path& ca_file);
    EnvOverride& env() { return env_; }

private:
    EnvOverride env_;
};

}  // namespace kestrove::testing

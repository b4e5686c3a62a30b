// A real squid on 127.0.0.1 for one test: Debian's squid with a
// configuration, logs and password file of its own in a fresh folder, on a
// port picked free, never the system's service. Ended with the fixture.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "process_runner.h"
#include "temp_dir.h"

namespace kestrove::testing {

class SquidProxy {
public:
    struct Login {
        std::string user;
        std::string password;
    };
    struct Options {
        // Asked for: every request without it gets 407.
        std::optional<Login> login;
        // CONNECT to these ports is denied (403).
        std::vector<std::uint16_t> denied_ports;
    };

    SquidProxy() : SquidProxy(Options{}) {}
    explicit SquidProxy(const Options& options);
    ~SquidProxy();
    SquidProxy(const SquidProxy&) = delete;
    SquidProxy& operator=(const SquidProxy&) = delete;

    void stop();

    std::uint16_t port() const { return port_; }
    // "127.0.0.1:PORT", and "http://" + that.
    std::string authority() const;
    std::string url() const { return "http://" + authority(); }

    // One line per finished transaction: method, URL, status
    // ("CONNECT 127.0.0.1:4431 200", "GET http://127.0.0.1:8080/x 200").
    std::vector<std::string> access_log() const;

private:
    bool start(const Options& options);

    // Squid gives up root for "nobody", who cannot enter a private TMPDIR.
    std::unique_ptr<TempDir> dir_;
    std::unique_ptr<ChildProcess> process_;
    std::uint16_t port_ = 0;
};

}  // namespace kestrove::testing

// scripts/demo-services.py for a test: sample news, statistics, a version
// manifest and the game server's status on loopback, with a CA of their own
// and the config.json they write beside a launcher copy.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "process_runner.h"

namespace kestrove::testing {

class DemoServices {
public:
    // Starts the services, their state in `state`, config.json written into
    // `launcher_dir`, with `options` passed on (for example "--saltychat",
    // FILE); returns once they listen, throws when they did not start.
    DemoServices(const std::filesystem::path& state, const std::filesystem::path& launcher_dir,
                 const std::vector<std::string>& options = {});
    ~DemoServices();

    const std::string& web_root() const { return web_root_; }          // "https://127.0.0.1:PORT"
    const std::string& game_address() const { return game_address_; }  // "127.0.0.1:PORT"
    // The CA of the services' certificate, for SSL_CERT_FILE.
    const std::filesystem::path& ca() const { return ca_; }
    // What a launcher's environment needs to trust them, as scripts/run.sh --demo sets it.
    std::map<std::string, std::optional<std::string>> trusted() const
    {
        return {{"SSL_CERT_FILE", ca_.string()}, {"CURL_CA_BUNDLE", ca_.string()}};
    }
    // Every request so far, one "METHOD PATH" line each.
    std::string requests() const;
    // A download held half-way (--hold-saltychat) goes on.
    void release_held();
    // Ends them at once: the config.json they wrote stays.
    void stop();

private:
    std::filesystem::path state_;
    std::unique_ptr<ChildProcess> process_;
    std::string web_root_;
    std::string game_address_;
    std::filesystem::path ca_;
};

}  // namespace kestrove::testing

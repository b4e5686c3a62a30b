/*
 * Starts scripts/demo-services.py under python3 as a ChildProcess and waits for the ready file,
 * then reads the web port, game port and CA path from it. The object owns the process afterwards:
 * release_held signals it, stop kills and reaps it, and destruction leaves the rest to
 * ChildProcess.
 */
#include "demo_services.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <map>
#include <sstream>
#include <stdexcept>

#include "temp_dir.h"

namespace kestrove::testing {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

DemoServices::DemoServices(const fs::path& state, const fs::path& launcher_dir, const std::vector<std::string>& options)
    : state_(state)
{
    const char* source = std::getenv("KESTROVE_SOURCE_DIR");
    if (source == nullptr) throw std::runtime_error("KESTROVE_SOURCE_DIR is not set");
    std::vector<std::string> argv{"/usr/bin/python3", (fs::path(source) / "scripts/demo-services.py").string(),
                                  "--state", state.string(), "--launcher-dir", launcher_dir.string()};
    argv.insert(argv.end(), options.begin(), options.end());
    process_ = std::make_unique<ChildProcess>(argv);
    // The ready file is renamed into place whole, once everything listens.
    const fs::path ready = state / "ready";
    // The wait also ends when the script exits first or 30 s pass, so the file is checked once
    // more; without that second check a dead script would pass as started.
    if (!eventually([&] { return fs::exists(ready) || !process_->running(); }, 30s) || !fs::exists(ready))
        throw std::runtime_error("the demo services did not start: " + process_->wait(1s).err);
    std::map<std::string, std::string> values;
    std::istringstream lines(read_file(ready));
    for (std::string line; std::getline(lines, line);)
        if (const auto blank = line.find(' '); blank != std::string::npos)
            values[line.substr(0, blank)] = line.substr(blank + 1);
    web_root_ = "https://127.0.0.1:" + values["web"];
    game_address_ = "127.0.0.1:" + values["game"];
    ca_ = values["ca"];
}

DemoServices::~DemoServices() = default;

std::string DemoServices::requests() const { return read_file(state_ / "requests.log"); }

void DemoServices::release_held() { ::kill(process_->pid(), SIGUSR1); }

void DemoServices::stop()
{
    // Sends SIGKILL only while the process still runs; the wait then reaps it and collects its
    // last output.
    process_->kill();
    process_->wait(10s);
}

}  // namespace kestrove::testing

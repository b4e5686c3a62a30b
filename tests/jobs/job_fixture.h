// What every start-up job test needs: an app folder with its log, the test
// CA trusted, an HTTPS web server and a plain HTTP game server on loopback,
// a window and an event loop that runs the deliveries on the test thread.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "env_override.h"
#include "fake_event_loop.h"
#include "http/http.h"
#include "log/log.h"
#include "log_messages.h"
#include "net_environment.h"
#include "records/config.h"
#include "records/paths.h"
#include "temp_dir.h"
#include "test_certificates.h"
#include "test_server.h"
#include "window/main_window.h"

namespace kestrove::testing {

class JobTest : public ::testing::Test {
protected:
    JobTest()
    {
        net.env().set("LOCALAPPDATA", home.path().string());
        net.trust(certs.ca_file());
        init_log(app_dir());
    }

    LauncherConfig config_for(const std::string& news_url, const std::string& stats_url) const
    {
        LauncherConfig config;
        config.newsUrl = news_url;
        config.statsUrl = stats_url;
        config.serverAddress = game.authority();
        return config;
    }
    SharedConfig shared(LauncherConfig config) const { return std::make_shared<const LauncherConfig>(std::move(config)); }

    // Runs the deliveries posted so far; returns how many ran.
    std::size_t deliver() { return loop->run_pending(); }

    std::vector<std::string> log() const { return log_messages(app_dir()); }

    std::vector<std::filesystem::path> cache_files() const
    {
        std::vector<std::filesystem::path> files;
        std::error_code missing;
        for (const auto& entry : std::filesystem::directory_iterator(app_dir() / "cache", missing))
            files.push_back(entry.path().filename());
        std::ranges::sort(files);
        return files;
    }

    NetEnvironment net;
    TempDir home;
    TestCertificates certs;
    TestServer web = TestServer::https(certs.loopback());
    TestServer game = TestServer::http();
    EventLoopGuard guard;
    std::shared_ptr<FakeEventLoop> loop = FakeEventLoop::install();
    std::shared_ptr<MainWindow> window = std::make_shared<MainWindow>();
    WeakWindow weak{window};
};

}  // namespace kestrove::testing

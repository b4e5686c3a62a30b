// Shared pieces of the download and self-update tests: a loopback HTTPS
// server the client trusts, a window whose progress reports are recorded,
// and bodies with their digests computed by OpenSSL directly.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fake_event_loop.h"
#include "installer/progress_sink.h"
#include "net_environment.h"
#include "test_certificates.h"
#include "test_server.h"
#include "window/main_window.h"
#include "window/ui_bridge.h"

namespace kestrove::testing {

// Bytes that do not repeat within a transfer buffer, so a misplaced piece shows.
std::string test_body(std::size_t size);

std::string sha256_hex(std::string_view bytes);

std::string to_upper_ascii(std::string text);

class LoopbackHttps {
public:
    LoopbackHttps() { net.trust(certs.ca_file()); }

    NetEnvironment net;
    TestCertificates certs;
    TestServer server = TestServer::https(certs.loopback());
};

struct ProgressReport {
    float percent;
    std::string text;
    friend bool operator==(const ProgressReport&, const ProgressReport&) = default;
};
void PrintTo(const ProgressReport& report, std::ostream* out);

// The window on the test thread, with every status text it was given and
// the progress that stood beside it.
class RecordedWindow {
public:
    RecordedWindow();

    std::shared_ptr<FakeEventLoop> loop;
    std::shared_ptr<MainWindow> window = std::make_shared<MainWindow>();
    WeakWindow weak{window};
    std::vector<ProgressReport> reports;

    // The launcher's own sink into that window.
    ProgressSink progress() const { return window_progress(weak); }

private:
    EventLoopGuard guard_;
    bool text_pending_ = false;
};

}  // namespace kestrove::testing

// A stand-in launcher for the end-to-end update. With arguments it is the
// old version: it runs the real install handler on a pending manifest and
// waits for the update's result like the event loop would. Started again
// without arguments (as the update script does), it is the new version and
// leaves a marker: its process id and executable.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <unistd.h>

#include "fake_event_loop.h"
#include "log/log.h"
#include "records/paths.h"
#include "handlers/handlers.h"
#include "update/self_update.h"

using namespace kestrove;

int main(int argc, char** argv)
{
    if (argc == 1) {
        const char* marker = std::getenv("KESTROVE_UPDATE_MARKER");
        if (marker == nullptr) return 2;
        std::error_code ignored;
        const auto exe = std::filesystem::read_symlink("/proc/self/exe", ignored);
        std::ofstream(std::string(marker) + ".tmp") << ::getpid() << '\n' << exe.string() << '\n';
        std::filesystem::rename(std::string(marker) + ".tmp", marker, ignored);
        return 0;
    }
    if (argc != 4) return 2;

    init_log(app_dir());
    auto loop = testing::FakeEventLoop::install();
    auto window = std::make_shared<MainWindow>();
    const WeakWindow weak(window);
    auto pending = std::make_shared<PendingUpdate>();
    pending->set({argv[1], argv[2], argv[3]});

    on_install_update(weak, pending);
    const bool ended = loop->run_until([&] { return loop->quit_requested() || !window->busy(); },
                                       std::chrono::seconds(60));
    // Like the launcher, end without static destructors: the worker may still be unwinding.
    const bool quit = ended && loop->quit_requested();
    std::puts(quit ? "quit" : window->status_text().c_str());
    std::fflush(stdout);
    ::_exit(quit ? 0 : 1);
}

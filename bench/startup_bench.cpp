// Time from process start to the first complete frame of the window, and peak
// memory, for the launcher and for a bare Qt Quick window of the same size,
// side by side in one run.
//
//   startup_bench [runs]                 parent: prints medians of `runs` starts of each
//   startup_bench --frame FILE           one launcher start; saves its measured frame
//   startup_bench --child launcher|bare [FILE]   one start, run by the parent
//
// The launcher starts as a returning player's does: cached news and
// statistics, a RedM path saved, a config.json whose addresses all lead to a
// loopback port that takes connections and never answers, so no job result
// can reach the window before the measured frame. A frame counts as complete
// once the statistics panel and the cached news cards in view are in the
// scene and every picture in it is decoded.
#include <QGuiApplication>
#include <QImage>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <optional>
#include <string>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "bench_child.h"
#include "fonts.h"
#include "http/http.h"
#include "loopback_config.h"
#include "platform/env.h"
#include "qt_toolkit.h"
#include "app/startup.h"

Q_IMPORT_QML_PLUGIN(Kestrove_UiPlugin)

namespace {

namespace fs = std::filesystem;

constexpr int cached_news_rows = 3;

void report_and_exit(long code_on_exit = 0)
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("frame %ld\n", usage.ru_maxrss);
    std::fflush(stdout);
    _exit(int(code_on_exit));
}

// Reports once `ready` held when a frame was synchronised and that frame is
// on screen; the report is the process's last act unless a frame file is
// asked for, which is saved afterwards on the GUI thread.
void report_on_complete_frame(QQuickWindow* window, std::function<bool()> ready, QString frame_file)
{
    static std::atomic<bool> synced_complete = false;
    static std::atomic<bool> reported = false;
    QObject::connect(
        window, &QQuickWindow::beforeSynchronizing, window,
        [ready = std::move(ready)] {
            if (!synced_complete && ready()) synced_complete = true;
        },
        Qt::DirectConnection);
    QObject::connect(
        window, &QQuickWindow::frameSwapped, window,
        [window, frame_file] {
            if (!synced_complete || reported.exchange(true)) return;
            if (frame_file.isEmpty()) report_and_exit();
            rusage usage{};
            getrusage(RUSAGE_SELF, &usage);
            std::printf("frame %ld\n", usage.ru_maxrss);
            std::fflush(stdout);
            QMetaObject::invokeMethod(window, [window, frame_file] {
                window->grabWindow().save(frame_file);
                _exit(0);
            }, Qt::QueuedConnection);
        },
        Qt::DirectConnection);
    // A window that never completes a frame fails the run instead of hanging it.
    QTimer::singleShot(20000, [] {
        std::printf("incomplete\n");
        std::fflush(stdout);
        _exit(1);
    });
}

// The scene in drawing order: the items with their loaded and repeated ones.
void collect_items(QQuickItem* item, std::vector<QQuickItem*>& items)
{
    items.push_back(item);
    for (QQuickItem* child : item->childItems()) collect_items(child, items);
}

// Every picture in the scene decoded, and the cached documents in it.
bool launcher_frame_complete(QQuickWindow* window)
{
    std::vector<QQuickItem*> items;
    collect_items(window->contentItem(), items);
    const auto named = [&items](const char* name) -> QObject* {
        for (QQuickItem* item : items)
            if (item->objectName() == QLatin1String(name)) return item;
        return nullptr;
    };
    const QObject* stats_slot = named("stats_slot");
    const QObject* placeholder_slot = named("news_placeholder_slot");
    const auto* news_area = qobject_cast<const QQuickItem*>(named("news_area"));
    if (!stats_slot || !placeholder_slot || !news_area) return false;
    if (!stats_slot->property("item").value<QObject*>()) return false;
    if (placeholder_slot->property("item").value<QObject*>()) return false;
    // The list makes the cards that come into view: all rows, or as many as fill it.
    if (news_area->property("count").toInt() != cached_news_rows) return false;
    int cards = 0;
    double cards_bottom = 0;
    for (const QQuickItem* item : items)
        if (item->objectName() == QLatin1String("news_card") && item->isVisible()) {
            ++cards;
            cards_bottom = std::max(cards_bottom, item->y() + item->height());
        }
    const double view_bottom = news_area->property("contentY").toDouble() + news_area->height();
    if (cards == 0 || (cards < cached_news_rows && cards_bottom < view_bottom)) return false;
    // An image is decoded when Ready; one without a source has nothing to show.
    for (const QQuickItem* item : items)
        if (item->inherits("QQuickImageBase") && item->isVisible() && item->property("status").toInt() != 1 &&
            !item->property("source").toUrl().isEmpty())
            return false;
    return true;
}

class FirstFrameToolkit final : public kestrove::UiToolkit {
public:
    explicit FirstFrameToolkit(QString frame_file) : frame_file_(std::move(frame_file)) {}

    std::expected<std::shared_ptr<kestrove::MainWindow>, std::string> create_window() override
    {
        return real_.create_window();
    }
    std::expected<void, std::string> run(kestrove::MainWindow& window) override
    {
        for (QWindow* top : QGuiApplication::topLevelWindows())
            if (auto* quick = qobject_cast<QQuickWindow*>(top))
                report_on_complete_frame(quick, [quick] { return launcher_frame_complete(quick); }, frame_file_);
        return real_.run(window);
    }

private:
    kestrove::QtToolkit real_;
    QString frame_file_;
};

// What the launcher's main does, with the toolkit that reports the frame.
int run_launcher_window(const QString& frame_file)
{
    kestrove::platform::fill_windows_environment();
    kestrove::prepare_font_configuration();
    kestrove::http::global_init();
    FirstFrameToolkit toolkit(frame_file);
    return kestrove::run_launcher(toolkit).exit_status;
}

int run_bare_window(int argc, char** argv, const QString& frame_file)
{
    QGuiApplication app(argc, argv);
    QQmlApplicationEngine engine;
    engine.loadData(R"(import QtQuick
Window { width: 980; height: 760; visible: true; color: "#0f0c09"; flags: Qt.Window | Qt.FramelessWindowHint })");
    auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().value(0));
    if (!window) return 1;
    report_on_complete_frame(window, [] { return true; }, frame_file);
    return app.exec();
}

void write_text(const fs::path& file, const std::string& text)
{
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

// A port on which the kernel completes every connection and nobody ever
// reads or answers: each start-up job waits there until long after the frame.
// -1 when there is none.
int silent_port(int& socket_out)
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 || listen(fd, 1024) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return -1;
    socket_out = fd;
    return ntohs(address.sin_port);
}

std::string replaced_all(std::string text, const std::string& from, const std::string& to)
{
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// The machine of a player who has run the launcher before. Returns the copy
// of this program that finds the config.json beside it.
fs::path prepare_machine(const fs::path& home, int port)
{
    const fs::path bin = home / "bin";
    fs::create_directories(bin);
    fs::copy_file(fs::canonical("/proc/self/exe"), bin / "startup_bench");
    write_text(bin / "config.json",
               replaced_all(kestrove::testing::loopback_config(), "127.0.0.1:9", "127.0.0.1:" + std::to_string(port)));
    const fs::path app = home / "local" / "KestroveLauncher";
    write_text(app / "cache" / "news.json", R"({"updatedAt":"12/05/2025 18:40","news":[)"
        R"({"date":"12/05/2025","title":"Temporada de caça aberta em Lemoyne",)"
        R"("body":"Os caçadores de Saint Denis já podem vender peles de jacaré no mercado. Os preços dobram até domingo."},)"
        R"({"date":"10/05/2025","title":"Novo xerife em Valentine",)"
        R"("body":"Depois da eleição de sábado, o condado tem um novo xerife. Ele promete mais patrulhas nas estradas à noite."},)"
        R"({"date":"07/05/2025","title":"Assalto ao trem de Rhodes",)"
        R"("body":"Uma quadrilha levou o cofre do trem das sete. A recompensa por informações subiu para 500 dólares."}]})");
    write_text(app / "cache" / "stats.json",
               R"({"total_play_time_minutes":1234567.5,"histories_created":42.0,"money_spent":3999.5,"deaths":7.0,)"
               R"("animals_killed":3.0,"missions_completed":10.0,"last_update":"2025-05-12"})");
    write_text(home / "redm" / "RedM.exe", "");
    write_text(app / "redm_path.txt", (home / "redm" / "RedM.exe").string());
    fs::create_directories(home / "roaming");
    fs::create_directories(home / "programs");
    fs::create_directories(home / "temp");
    fs::create_directories(home / "runtime");
    fs::permissions(home / "runtime", fs::perms::owner_all);
    setenv("LOCALAPPDATA", (home / "local").c_str(), 1);
    setenv("APPDATA", (home / "roaming").c_str(), 1);
    setenv("PROGRAMFILES", (home / "programs").c_str(), 1);
    setenv("TMPDIR", (home / "temp").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (home / "runtime").c_str(), 1);
    setenv("USERNAME", "joão", 1);
    unsetenv("KESTROVE_REGISTRY_FILE");
    return bin / "startup_bench";
}

struct Sample {
    double milliseconds = 0;
    long peak_kib = 0;
};

// The time from the child's start to its complete frame, and its peak memory then.
std::optional<Sample> run_child(const fs::path& program, const char* mode, const char* frame_file = nullptr)
{
    const auto frame = kestrove::bench::child_line(program.c_str(), mode, "frame ", frame_file);
    Sample sample;
    if (!frame || std::sscanf(frame->line.c_str(), "frame %ld", &sample.peak_kib) != 1) {
        std::fprintf(stderr, "the %s window drew no complete frame\n", mode);
        return std::nullopt;
    }
    sample.milliseconds = frame->milliseconds;
    return sample;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc >= 3 && std::string(argv[1]) == "--child") {
        // Named for profilers: perf report --comm launcher (or bare).
        prctl(PR_SET_NAME, argv[2]);
        const QString frame_file = argc >= 4 ? QString::fromLocal8Bit(argv[3]) : QString();
        if (std::string(argv[2]) == "bare") return run_bare_window(argc, argv, frame_file);
        return run_launcher_window(frame_file);
    }

    const bool save_frame = argc >= 3 && std::string(argv[1]) == "--frame";
    const int runs = save_frame ? 1 : argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
    const kestrove::bench::ChildHome child_home;
    if (!child_home.made()) return 1;
    const fs::path home = child_home.path();
    int listener = -1;
    const int port = silent_port(listener);
    if (port < 0) return 1;
    const fs::path program = prepare_machine(home, port);
    const auto done = [listener](int status) {
        close(listener);
        return status;
    };

    if (save_frame) {
        const std::string file = fs::absolute(argv[2]).string();
        const auto sample = run_child(program, "launcher", file.c_str());
        if (!sample) return done(1);
        std::printf("launcher %.1f ms, %.1f MiB; frame saved to %s\n", sample->milliseconds,
                    sample->peak_kib / 1024.0, file.c_str());
    } else {
        // One start of each warms the page cache; then the two alternate, so
        // a change in the machine's load falls on both.
        if (!run_child(program, "bare") || !run_child(program, "launcher")) return done(1);
        std::vector<double> times[2], peaks[2];
        for (int i = 0; i < runs; ++i)
            for (int which : {0, 1}) {
                const auto sample = run_child(program, which == 0 ? "bare" : "launcher");
                if (!sample) return done(1);
                times[which].push_back(sample->milliseconds);
                peaks[which].push_back(double(sample->peak_kib) / 1024.0);
            }
        std::printf("%-10s %14s %14s   (medians of %d starts, %s)\n", "window", "first frame", "peak memory", runs,
                    std::getenv("QT_QPA_PLATFORM"));
        using kestrove::bench::median;
        std::printf("%-10s %11.1f ms %10.1f MiB\n", "bare", median(times[0]), median(peaks[0]));
        std::printf("%-10s %11.1f ms %10.1f MiB\n", "launcher", median(times[1]), median(peaks[1]));
        std::printf("launcher / bare: time %.2f, memory %.2f\n", median(times[1]) / median(times[0]),
                    median(peaks[1]) / median(peaks[0]));
    }
    return done(0);
}

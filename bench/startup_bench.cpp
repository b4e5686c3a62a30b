// Time from process start to the first complete frame, and peak memory, of
// three windows side by side in one run: a bare Qt Quick window of the same
// size, the static copy of the launcher's first frame (the same scene drawn
// with nothing of the launcher behind it, bench/static_copy.h) and the
// launcher.
//
//   startup_bench [runs]            parent: prints medians of `runs` starts of each
//   startup_bench --frame FOLDER    one start of the launcher and of the copy; saves
//                                   both frames and the copy, and compares the frames
//   startup_bench --child bare|launcher [FRAME]   one start, run by the parent
//   startup_bench --child static COPY [FRAME]
//   startup_bench --child copy COPY     a launcher start that writes the copy
//
// The launcher starts as a returning player's does: cached news and
// statistics, a RedM path saved, a config.json whose addresses all lead to a
// loopback port that takes connections and never answers, so no job result
// can reach the window before the measured frame. A frame counts as complete
// once the statistics panel and the cached news cards in view are in the
// scene and every picture in it is decoded; the copy's once its pictures are.
// The copy is made afresh from that frame at every run.
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

#include <algorithm>
#include <cmath>
#include <functional>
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
#include "static_copy.h"
#include "fonts.h"
#include "http/http.h"
#include "loopback_config.h"
#include "platform/env.h"
#include "qt_toolkit.h"
#include "scene_start.h"
#include "app/startup.h"

Q_IMPORT_QML_PLUGIN(Kestrove_UiPlugin)

namespace {

namespace fs = std::filesystem;

constexpr int cached_news_rows = 3;

void report_frame()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("frame %ld\n", usage.ru_maxrss);
    std::fflush(stdout);
}

// What a child does once its complete frame is on screen, on the GUI
// thread; then it ends. Without one, the report is the process's last act.
using AfterFrame = std::function<void(QQuickWindow&)>;

// Reports once `ready` held when a frame was synchronised and that frame is
// on screen.
void report_on_complete_frame(QQuickWindow* window, std::function<bool()> ready, AfterFrame after)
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
        [window, after = std::move(after)] {
            if (!synced_complete || reported.exchange(true)) return;
            report_frame();
            if (!after) _exit(0);
            QMetaObject::invokeMethod(window, [window, after] {
                after(*window);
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

AfterFrame save_frame_to(const QString& file)
{
    if (file.isEmpty()) return {};
    return [file](QQuickWindow& window) { window.grabWindow().save(file); };
}

// The scene in drawing order: the items with their loaded and repeated ones.
void collect_items(QQuickItem* item, std::vector<QQuickItem*>& items)
{
    items.push_back(item);
    for (QQuickItem* child : item->childItems()) collect_items(child, items);
}

// An image is decoded when Ready; one without a source has nothing to show.
bool pictures_decoded(const std::vector<QQuickItem*>& items)
{
    for (const QQuickItem* item : items)
        if (item->inherits("QQuickImageBase") && item->isVisible() && item->property("status").toInt() != 1 &&
            !item->property("source").toUrl().isEmpty())
            return false;
    return true;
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
    return pictures_decoded(items);
}

class FirstFrameToolkit final : public kestrove::UiToolkit {
public:
    explicit FirstFrameToolkit(AfterFrame after) : after_(std::move(after)) {}

    std::expected<std::shared_ptr<kestrove::MainWindow>, std::string> create_window(
        const kestrove::FirstState& first_state) override
    {
        return real_.create_window(first_state);
    }
    std::shared_future<void> first_frame_shown() const { return real_.first_frame_shown(); }
    std::expected<void, std::string> run(kestrove::MainWindow& window) override
    {
        for (QWindow* top : QGuiApplication::topLevelWindows())
            if (auto* quick = qobject_cast<QQuickWindow*>(top))
                report_on_complete_frame(quick, [quick] { return launcher_frame_complete(quick); }, after_);
        return real_.run(window);
    }

private:
    kestrove::QtToolkit real_;
    AfterFrame after_;
};

// What the launcher's main does, with the toolkit that reports the frame.
int run_launcher_window(AfterFrame after)
{
    kestrove::platform::fill_windows_environment();
    kestrove::prepare_font_configuration();
    kestrove::http::global_init_unless_thread_safe();
    FirstFrameToolkit toolkit(std::move(after));
    return kestrove::run_launcher(toolkit, kestrove::StartupJobs::real(toolkit.first_frame_shown())).exit_status;
}

// A launcher start that writes the static copy of its complete frame.
int write_static_copy(const QString& file)
{
    return run_launcher_window([file](QQuickWindow& window) {
        const auto copy = kestrove::bench::static_copy(window);
        QFile out(file);
        if (!copy || !out.open(QIODevice::WriteOnly) || out.write(*copy) != copy->size() || !out.flush()) {
            std::fprintf(stderr, "no static copy: %s\n", copy ? "the file cannot be written" : copy.error().c_str());
            _exit(1);
        }
        std::printf("copied\n");
        std::fflush(stdout);
    });
}

// The copy, started as the launcher starts its window's scene: its fonts
// and pictures reached by the same code, its QML loaded from the file (and
// Qt's compiled cache of it after the first start).
int run_static_copy(int argc, char** argv, const QString& copy_file, AfterFrame after)
{
    kestrove::prepare_font_configuration();
    QGuiApplication app(argc, argv);
    app.setApplicationName("Kestrove Launcher");
    kestrove::bench::register_copy_types();
    kestrove::SceneStart scene(QUrl::fromLocalFile(copy_file), kestrove::main_window_pictures(),
                               kestrove::add_embedded_fonts);
    if (!scene.fonts_registered()) return 1;
    QQuickWindow* window = scene.load();
    if (!window) return 1;
    report_on_complete_frame(window, [window] {
        std::vector<QQuickItem*> items;
        collect_items(window->contentItem(), items);
        return pictures_decoded(items);
    }, std::move(after));
    window->show();
    return app.exec();
}

int run_bare_window(int argc, char** argv, AfterFrame after)
{
    QGuiApplication app(argc, argv);
    QQmlApplicationEngine engine;
    engine.loadData(R"(import QtQuick
Window { width: 980; height: 760; visible: true; color: "#0f0c09"; flags: Qt.Window | Qt.FramelessWindowHint })");
    auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().value(0));
    if (!window) return 1;
    report_on_complete_frame(window, [] { return true; }, std::move(after));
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
    // Qt's compiled QML of the copy and Mesa's shaders stay out of the user's cache.
    setenv("XDG_CACHE_HOME", (home / "cache").c_str(), 1);
    setenv("USERNAME", "joão", 1);
    unsetenv("KESTROVE_REGISTRY_FILE");
    return bin / "startup_bench";
}

struct Sample {
    double milliseconds = 0;
    long peak_kib = 0;
};

// The time from the child's start to its complete frame, and its peak memory then.
std::optional<Sample> run_child(const fs::path& program, const char* mode, std::vector<std::string> extra = {})
{
    const auto frame = kestrove::bench::child_line(program.c_str(), mode, "frame ", std::move(extra));
    Sample sample;
    if (!frame || std::sscanf(frame->line.c_str(), "frame %ld", &sample.peak_kib) != 1) {
        std::fprintf(stderr, "the %s window drew no complete frame\n", mode);
        return std::nullopt;
    }
    sample.milliseconds = frame->milliseconds;
    return sample;
}

// How far two frames differ: the pixels that differ at all, and the largest
// difference in one channel.
void compare_frames(const QString& launcher_file, const QString& copy_file)
{
    const QImage launcher = QImage(launcher_file).convertToFormat(QImage::Format_ARGB32);
    const QImage copy = QImage(copy_file).convertToFormat(QImage::Format_ARGB32);
    if (launcher.isNull() || launcher.size() != copy.size()) {
        std::printf("the frames differ in size\n");
        return;
    }
    long differing = 0;
    int largest = 0;
    for (int y = 0; y < launcher.height(); ++y)
        for (int x = 0; x < launcher.width(); ++x) {
            const QRgb a = launcher.pixel(x, y);
            const QRgb b = copy.pixel(x, y);
            const int most = std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                       std::abs(qBlue(a) - qBlue(b)), std::abs(qAlpha(a) - qAlpha(b))});
            differing += most > 0;
            largest = std::max(largest, most);
        }
    std::printf("frames: %ld of %lld pixels differ, by at most %d in a channel\n", differing,
                qint64(launcher.width()) * launcher.height(), largest);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc >= 3 && std::string(argv[1]) == "--child") {
        // Named for profilers: perf report --comm launcher (or bare, static).
        prctl(PR_SET_NAME, argv[2]);
        const std::string mode = argv[2];
        const auto argument = [&](int i) { return argc > i ? QString::fromLocal8Bit(argv[i]) : QString(); };
        if (mode == "bare") return run_bare_window(argc, argv, save_frame_to(argument(3)));
        if (mode == "static") return run_static_copy(argc, argv, argument(3), save_frame_to(argument(4)));
        if (mode == "copy") return write_static_copy(argument(3));
        return run_launcher_window(save_frame_to(argument(3)));
    }

    const bool save_frames = argc >= 3 && std::string(argv[1]) == "--frame";
    const int runs = save_frames ? 1 : argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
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

    // The copy of what the launcher's window shows at this run.
    const std::string copy = (home / "static_copy.qml").string();
    if (!kestrove::bench::child_line(program.c_str(), "copy", "copied", {copy})) {
        std::fprintf(stderr, "the static copy could not be made\n");
        return done(1);
    }

    if (save_frames) {
        const fs::path folder = fs::absolute(argv[2]);
        fs::create_directories(folder);
        const std::string launcher_frame = (folder / "launcher.png").string();
        const std::string copy_frame = (folder / "static.png").string();
        fs::copy_file(copy, folder / "static_copy.qml", fs::copy_options::overwrite_existing);
        const auto launcher = run_child(program, "launcher", {launcher_frame});
        const auto copied = run_child(program, "static", {copy, copy_frame});
        if (!launcher || !copied) return done(1);
        std::printf("launcher %.1f ms, %.1f MiB; static copy %.1f ms, %.1f MiB; frames and copy saved in %s\n",
                    launcher->milliseconds, launcher->peak_kib / 1024.0, copied->milliseconds,
                    copied->peak_kib / 1024.0, folder.c_str());
        compare_frames(QString::fromStdString(launcher_frame), QString::fromStdString(copy_frame));
        return done(0);
    }

    struct Window {
        const char* mode;
        std::vector<std::string> extra;
        std::vector<double> times, peaks;
    };
    Window windows[] = {{"bare", {}, {}, {}}, {"static", {copy}, {}, {}}, {"launcher", {}, {}, {}}};
    // One start of each warms the page cache and the copy's compiled QML;
    // then the three alternate, so a change in the machine's load falls on all.
    for (Window& window : windows)
        if (!run_child(program, window.mode, window.extra)) return done(1);
    for (int i = 0; i < runs; ++i)
        for (Window& window : windows) {
            const auto sample = run_child(program, window.mode, window.extra);
            if (!sample) return done(1);
            window.times.push_back(sample->milliseconds);
            window.peaks.push_back(double(sample->peak_kib) / 1024.0);
        }
    using kestrove::bench::median;
    std::printf("%-10s %14s %14s   (medians of %d starts, %s)\n", "window", "first frame", "peak memory", runs,
                std::getenv("QT_QPA_PLATFORM"));
    for (const Window& window : windows)
        std::printf("%-10s %11.1f ms %10.1f MiB\n", window.mode, median(window.times), median(window.peaks));
    const auto ratio = [&](const Window& a, const Window& b, const char* name) {
        std::printf("%-17s time %.2f, memory %.2f\n", name, median(a.times) / median(b.times),
                    median(a.peaks) / median(b.peaks));
    };
    ratio(windows[2], windows[1], "launcher / static");
    ratio(windows[1], windows[0], "static / bare");
    ratio(windows[2], windows[0], "launcher / bare");
    return done(0);
}

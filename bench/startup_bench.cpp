// Time from process start to the first frame of the window, and peak memory,
// for the launcher and for a bare Qt Quick window of the same size, in one run.
//
//   startup_bench [runs]        parent: starts each child `runs` times, prints medians
//   startup_bench --child launcher|bare
#include <QGuiApplication>
#include <QQuickWindow>
#include <QQmlApplicationEngine>
#include <QtQml/qqmlextensionplugin.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "qt_toolkit.h"
#include "app/startup.h"

Q_IMPORT_QML_PLUGIN(Kestrove_UiPlugin)

namespace {

// Reports on the first frame, then ends the process at once.
void report_on_first_frame(QQuickWindow* window)
{
    QObject::connect(window, &QQuickWindow::frameSwapped, [] {
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        std::printf("frame %ld\n", usage.ru_maxrss);
        std::fflush(stdout);
        _exit(0);
    });
}

class FirstFrameToolkit final : public kestrove::UiToolkit {
public:
    std::expected<std::shared_ptr<kestrove::MainWindow>, std::string> create_window() override
    {
        return real_.create_window();
    }
    std::expected<void, std::string> run(kestrove::MainWindow& window) override
    {
        for (QWindow* top : QGuiApplication::topLevelWindows())
            if (auto* quick = qobject_cast<QQuickWindow*>(top)) report_on_first_frame(quick);
        return real_.run(window);
    }

private:
    kestrove::QtToolkit real_;
};

int run_bare_window(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    QQmlApplicationEngine engine;
    engine.loadData(R"(import QtQuick
Window { width: 980; height: 760; visible: true; color: "#0f0c09"; flags: Qt.Window | Qt.FramelessWindowHint })");
    auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().value(0));
    if (!window) return 1;
    report_on_first_frame(window);
    return app.exec();
}

struct Sample {
    double milliseconds = 0;
    long peak_kib = 0;
};

Sample run_child(const char* self, const char* mode)
{
    int fds[2];
    if (pipe(fds) != 0) std::exit(1);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    std::string child_flag = "--child";
    std::string mode_text = mode;
    char* argv[] = {const_cast<char*>(self), child_flag.data(), mode_text.data(), nullptr};
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, self, &actions, nullptr, argv, environ) != 0) std::exit(1);
    close(fds[1]);
    char line[128] = {};
    FILE* out = fdopen(fds[0], "r");
    const bool got = std::fgets(line, sizeof line, out) != nullptr;
    const auto end = std::chrono::steady_clock::now();
    fclose(out);
    int status = 0;
    waitpid(pid, &status, 0);
    Sample sample;
    sample.milliseconds = std::chrono::duration<double, std::milli>(end - start).count();
    if (got) std::sscanf(line, "frame %ld", &sample.peak_kib);
    return sample;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc >= 3 && std::string(argv[1]) == "--child") {
        if (std::string(argv[2]) == "bare") return run_bare_window(argc, argv);
        FirstFrameToolkit toolkit;
        return kestrove::run_launcher(toolkit).exit_status;
    }

    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    char home[] = "/tmp/kestrove-bench-XXXXXX";
    if (!mkdtemp(home)) return 1;
    setenv("LOCALAPPDATA", home, 1);
    setenv("TMPDIR", home, 1);
    setenv("QT_QPA_PLATFORM", std::getenv("DISPLAY") ? "xcb" : "offscreen", 0);

    std::printf("%-10s %14s %14s\n", "window", "first frame", "peak memory");
    double launcher_ms = 0, bare_ms = 0;
    for (const char* mode : {"bare", "launcher"}) {
        std::vector<double> times, peaks;
        for (int i = 0; i < runs; ++i) {
            const Sample sample = run_child(argv[0], mode);
            times.push_back(sample.milliseconds);
            peaks.push_back(double(sample.peak_kib));
        }
        const double ms = median(times);
        (std::string(mode) == "bare" ? bare_ms : launcher_ms) = ms;
        std::printf("%-10s %11.1f ms %10.1f MiB\n", mode, ms, median(peaks) / 1024.0);
    }
    std::printf("launcher / bare: %.2f\n", launcher_ms / bare_ms);
    std::string cleanup = std::string("rm -rf ") + home;
    return std::system(cleanup.c_str()) == 0 ? 0 : 1;
}

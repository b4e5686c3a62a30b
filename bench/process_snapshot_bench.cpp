// Cost of one process snapshot with 500 extra processes running: the
// platform list alone, a process-control check that also lower-cases every
// name, and the Overwolf watcher itself, which runs every 300 ms through a
// whole voice-chat install: the CPU time its thread takes per second of
// watching.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <memory>
#include <pthread.h>
#include <string>
#include <thread>
#include <unistd.h>

#include "installer/process_control.h"
#include "installer/voice_install_steps.h"
#include "platform/process.h"

namespace {

namespace fs = std::filesystem;

constexpr int extra_processes = 500;
constexpr const char* sleeper_name = "kestrove-bench-sleeper";

std::size_t count_sleepers()
{
    std::size_t count = 0;
    for (const auto& process : kestrove::platform::list_processes()) count += process.exe_name == sleeper_name;
    return count;
}

void end_sleepers()
{
    for (const auto& process : kestrove::platform::list_processes())
        if (process.exe_name == sleeper_name) kestrove::platform::terminate_process(process.pid, process.exe_name);
}

// Starts the sleepers once for the whole run and ends them at exit.
class Sleepers {
public:
    Sleepers()
    {
        folder_ = fs::temp_directory_path() / ("kestrove-bench-" + std::to_string(::getpid()));
        fs::create_directories(folder_);
        const fs::path program = folder_ / sleeper_name;
        fs::copy_file("/bin/sleep", program, fs::copy_options::overwrite_existing);
        for (int i = 0; i < extra_processes; ++i)
            if (!kestrove::platform::spawn_detached(program, {"600"})) break;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (count_sleepers() < extra_processes && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ~Sleepers()
    {
        end_sleepers();
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }
    std::size_t running() const { return count_sleepers(); }

private:
    fs::path folder_;
};

Sleepers& sleepers()
{
    static Sleepers instance;
    return instance;
}

void BM_ListProcesses(benchmark::State& state)
{
    state.counters["sleepers"] = static_cast<double>(sleepers().running());
    std::size_t listed = 0;
    for (auto _ : state) {
        const auto processes = kestrove::platform::list_processes();
        listed = processes.size();
        benchmark::DoNotOptimize(processes.data());
    }
    state.counters["processes"] = static_cast<double>(listed);
}
BENCHMARK(BM_ListProcesses)->Unit(benchmark::kMillisecond);

void BM_IsProcessRunning(benchmark::State& state)
{
    state.counters["sleepers"] = static_cast<double>(sleepers().running());
    for (auto _ : state) benchmark::DoNotOptimize(kestrove::is_process_running("ts3client_win64"));
}
BENCHMARK(BM_IsProcessRunning)->Unit(benchmark::kMillisecond);

double thread_cpu_seconds(std::thread& thread)
{
    clockid_t clock{};
    if (::pthread_getcpuclockid(thread.native_handle(), &clock) != 0) return 0;
    timespec used{};
    ::clock_gettime(clock, &used);
    return static_cast<double>(used.tv_sec) + static_cast<double>(used.tv_nsec) / 1e9;
}

// The real watcher at its real pause for ten seconds. The figure is its
// thread's CPU time per second of watching, in milliseconds: 10 ms is 1 %
// of a core.
void BM_OverwolfWatcher(benchmark::State& state)
{
    state.counters["sleepers"] = static_cast<double>(sleepers().running());
    constexpr auto watched = std::chrono::seconds(10);
    double cpu_ms_per_second = 0;
    for (auto _ : state) {
        auto stop = std::make_shared<std::atomic<bool>>(false);
        std::thread watcher(kestrove::watch_overwolf, stop, std::chrono::milliseconds(300),
                            kestrove::platform::ProcessScope::session());
        const auto start = std::chrono::steady_clock::now();
        const double cpu_start = thread_cpu_seconds(watcher);
        std::this_thread::sleep_for(watched);
        const double cpu_used = thread_cpu_seconds(watcher) - cpu_start;
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        stop->store(true);
        watcher.join();
        cpu_ms_per_second = cpu_used * 1000.0 / wall;
    }
    state.counters["cpu_ms_per_s"] = cpu_ms_per_second;
    state.counters["core_percent"] = cpu_ms_per_second / 10.0;
}
BENCHMARK(BM_OverwolfWatcher)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    sleepers();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    end_sleepers();
    return 0;
}

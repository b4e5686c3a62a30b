// Cost of one process snapshot with 500 extra processes running: the
// platform list alone, and a process-control check that also lower-cases
// every name (what the Overwolf watcher pays twice every 300 ms).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <unistd.h>

#include "installer/process_control.h"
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

// The registry's stand-in on large export files: what one start-up's worth of
// key opens costs (the start-up opens keys seven times), first on a fresh
// file and then on one that has not changed since, with the peak memory.
//
//   registry_bench [MiB]      (default 3: the size of each continuation file)

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

#include "platform/registry.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using kestrove::platform::RegistryHive;
using kestrove::platform::RegistryKey;

constexpr const char* header = "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\Software\\K]\r\n";

std::string hex_continuation(std::size_t bytes)
{
    std::string text = std::string(header) + "\"V\"=hex(2):";
    while (text.size() < bytes) text += "  41,00,\\\r\n";
    return text + "  00,00\r\n";
}

std::string blank_continuation(std::size_t bytes)
{
    std::string text = std::string(header) + std::string(bytes * 2 / 3, ' ') + "\\\r\n";
    while (text.size() < bytes) text += "\\\r\n";
    return text + "\"V\"=\"end\"\r\n";
}

std::string blank_lines(std::size_t bytes) { return std::string(header) + std::string(bytes - 1024, '\n'); }

double seven_opens()
{
    const auto started = Clock::now();
    for (int i = 0; i < 7; ++i) {
        auto key = RegistryKey::open(RegistryHive::current_user, "Software\\K");
        if (key) (void)key->read_text("V");
    }
    return std::chrono::duration<double>(Clock::now() - started).count();
}

void measure(const char* name, const std::string& text, const fs::path& file)
{
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
    const double fresh = seven_opens();
    // Past the file system's clock tick the file's stamp can be trusted.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    seven_opens();
    const double settled = seven_opens();
    std::printf("%-26s %7.1f MiB   7 opens: %8.3f s fresh, %8.4f s unchanged\n", name,
                static_cast<double>(text.size()) / 1048576.0, fresh, settled);
}

}  // namespace

int main(int argc, char** argv)
{
    const std::size_t mib = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 3;
    const fs::path file = fs::temp_directory_path() / ("registry_bench_" + std::to_string(::getpid()) + ".reg");
    ::setenv("KESTROVE_REGISTRY_FILE", file.c_str(), 1);
    measure("hex continuation", hex_continuation(mib << 20), file);
    measure("blank line continuation", blank_continuation(mib << 20), file);
    measure("64 MiB of blank lines", blank_lines(std::size_t{64} << 20), file);
    fs::remove(file);
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    std::printf("peak memory %.0f MiB\n", static_cast<double>(usage.ru_maxrss) / 1024.0);
    return 0;
}

// Extracting a 200 MiB Deflate plugin archive of many files with the
// launcher's own reader (extract_plugin_package), side by side in one run
// with `unzip -o` of the same archive. Goal: no slower than unzip.
//
// usage: zip_extract_bench [runs]   (default 3; the archive is made once
// in the build folder by make_plugin_archive.py)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "installer/voice_install_steps.h"
#include "installer/zip/zip_archive.h"
#include "platform/random_access_file.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

int run(const std::string& command) { return std::system(command.c_str()); }

double extract_ours(const fs::path& archive_path, const fs::path& base)
{
    const auto start = Clock::now();
    auto file = kestrove::platform::RandomAccessFile::open(archive_path);
    if (!file) throw std::runtime_error(file.error());
    auto archive = kestrove::zip::Archive::open(kestrove::zip::file_source(std::move(*file)));
    if (!archive) throw std::runtime_error(archive.error());
    fs::create_directories(base / "plugins");
    if (auto done = kestrove::extract_plugin_package(*archive, base); !done) throw std::runtime_error(done.error());
    return seconds_since(start);
}

double extract_unzip(const fs::path& archive_path, const fs::path& target)
{
    const auto start = Clock::now();
    if (run("unzip -o -q '" + archive_path.string() + "' -d '" + target.string() + "'") != 0)
        throw std::runtime_error("unzip failed");
    return seconds_since(start);
}

}  // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const fs::path work = fs::path(KESTROVE_BENCH_WORK_DIR);
    const fs::path archive = work / "plugin-200mib.zip";
    fs::create_directories(work);
    if (!fs::exists(archive)) {
        std::printf("making %s ...\n", archive.c_str());
        if (run("/usr/bin/python3 '" KESTROVE_BENCH_SOURCE_DIR "/make_plugin_archive.py' '" + archive.string() + "'") != 0)
            return 1;
    }
    auto opened = kestrove::platform::RandomAccessFile::open(archive);
    if (!opened) return 1;
    auto listing = kestrove::zip::Archive::open(kestrove::zip::file_source(std::move(*opened)));
    if (!listing) return 1;
    std::uint64_t bytes = 0;
    for (const auto& entry : listing->entries()) bytes += entry.uncompressed_size;
    std::printf("archive: %.1f MiB, %zu entries, %.1f MiB of content\n", fs::file_size(archive) / 1048576.0,
                listing->entries().size(), bytes / 1048576.0);

    std::vector<double> ours, theirs;
    try {
        // Alternating, and each into a folder that already holds the files (-o overwrites).
        for (int i = 0; i < runs + 1; ++i) {
            const double a = extract_ours(archive, work / "ours");
            const double b = extract_unzip(archive, work / "unzip");
            if (i == 0) continue;  // the first pass creates the files and warms the cache
            ours.push_back(a);
            theirs.push_back(b);
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    const double a = median(ours), b = median(theirs);
    std::printf("%-28s %8.3f s  %7.1f MiB/s\n", "extract_plugin_package", a, bytes / 1048576.0 / a);
    std::printf("%-28s %8.3f s  %7.1f MiB/s\n", "unzip -o", b, bytes / 1048576.0 / b);
    std::printf("ratio ours/unzip: %.2f (goal: <= 1.00)\n", a / b);
    fs::remove_all(work / "ours");
    fs::remove_all(work / "unzip");
    return 0;
}

// The RedM cache clean on a large cache, side by side with `rm -rf` of the
// same tree: the clean walks every folder by handle and never follows a
// link, and should cost about what rm costs.
//
//   cache_clean_bench [files] [rounds]     (defaults: 100000 files, 3 rounds)
//
// Not named redm_*: the clean refuses while such a process runs.

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "game/redm_cache.h"

// Passed by posix_spawnp in time_rm so rm gets this process's environment.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The folders that hold most of a real cache, with their share of the files.
struct Share {
    // Path below the data folder.
    const char* folder;
    // Whole percent of the requested file count; the shares below add up to 100.
    int percent;
};
constexpr Share shares[] = {
    {"server-cache", 40}, {"cache/db", 25}, {"cache/browser", 15}, {"nui-storage", 10}, {"ipfs", 5}, {"cache/servers", 5},
};

// Builds a fake cache below data, plus keep.txt in its parent folder and
// cache/subprocess/nvngx_dlss.dll, then spreads the files over the share folders in subfolders of
// 500.
void make_tree(const fs::path& data, long files)
{
    std::ofstream(data.parent_path() / "keep.txt") << "keep";
    fs::create_directories(data / "cache" / "subprocess");
    std::ofstream(data / "cache" / "subprocess" / "nvngx_dlss.dll") << "dlss";
    long made = 0;
    for (const Share& share : shares) {
        // Integer division drops the fractions: with 7 files the shares get 2, 1, 1, 0, 0 and 0.
        const long count = files * share.percent / 100;
        for (long i = 0; i < count; ++i, ++made) {
            const fs::path folder = data / share.folder / ("d" + std::to_string(i / 500));
            // The first file of each 500 creates its folder, d0, d1 and so on.
            if (i % 500 == 0) fs::create_directories(folder);
            std::ofstream(folder / ("f" + std::to_string(i))) << "x";
        }
    }
    // Files the truncated shares left out go straight into cache as executable_N; with 7 files
    // these are executable_4 to executable_6, with 100000 there are none.
    for (; made < files; ++made) std::ofstream(data / "cache" / ("executable_" + std::to_string(made))) << "x";
}

double seconds_since(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Times only the clean call, and ends the whole program with status 1 if it reports an error.
double time_clean()
{
    const auto start = Clock::now();
    const auto result = kestrove::clean_redm_cache();
    const double elapsed = seconds_since(start);
    if (!result) {
        std::fprintf(stderr, "clean failed: %s\n", result.error().c_str());
        std::exit(1);
    }
    return elapsed;
}

// The time includes starting rm through PATH; a failed spawn, a failed wait or any nonzero status
// ends the program.
double time_rm(const fs::path& data)
{
    std::string rm = "rm", flags = "-rf", target = data.string();
    char* argv[] = {rm.data(), flags.data(), target.data(), nullptr};
    const auto start = Clock::now();
    pid_t pid = 0;
    int status = 0;
    if (::posix_spawnp(&pid, "rm", nullptr, nullptr, argv, environ) != 0 || ::waitpid(pid, &status, 0) != pid ||
        status != 0) {
        std::fprintf(stderr, "rm -rf failed\n");
        std::exit(1);
    }
    return seconds_since(start);
}

// Positive integers only: a missing, unparsable, zero or negative argument gives the fallback,
// while leading digits followed by other text still count.
long number_argument(int argc, char** argv, int index, long fallback)
{
    if (argc <= index) return fallback;
    long value = 0;
    const std::string_view text = argv[index];
    const auto parsed = std::from_chars(text.data(), text.data() + text.size(), value);
    return parsed.ec == std::errc() && value > 0 ? value : fallback;
}

// The element at size/2 of the sorted copy: the middle one for odd counts, the upper of the two
// middle ones for even counts.
double median(std::vector<double> values)
{
    std::ranges::sort(values);
    return values[values.size() / 2];
}

std::string milliseconds(double seconds)
{
    char buffer[32];
    // Fixed notation with one decimal, so 0.01234 s prints as "12.3 ms".
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, seconds * 1000.0, std::chars_format::fixed, 1).ptr;
    return std::string(buffer, end) + " ms";
}

}  // namespace

int main(int argc, char** argv)
{
    const long files = number_argument(argc, argv, 1, 100'000);
    const long rounds = number_argument(argc, argv, 2, 3);

    // mkdtemp replaces the XXXXXX in place, so pattern then holds the path of the folder it made.
    std::string pattern = (fs::temp_directory_path() / "redm-cache-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) return 1;
    const fs::path root = pattern;
    ::setenv("LOCALAPPDATA", (root / "local").c_str(), 1);
    ::unsetenv("KESTROVE_REGISTRY_FILE");
    // The tree sits below root/local, the folder LOCALAPPDATA was just set to.
    const fs::path data = root / "local" / "RedM" / "RedM.app" / "data";

    std::vector<double> clean_times, rm_times;
    // Each round builds a fresh tree for each side, so the clean and rm meet the same shape and
    // count of files.
    for (long round = 0; round < rounds; ++round) {
        make_tree(data, files);
        clean_times.push_back(time_clean());
        // Whatever the clean left of data is removed before the tree is built again for rm.
        fs::remove_all(data);
        make_tree(data, files);
        rm_times.push_back(time_rm(data));
    }
    fs::remove_all(root);

    const double clean = median(clean_times), rm = median(rm_times);
    std::printf("files: %ld, rounds: %ld (medians)\n", files, rounds);
    std::printf("RedM cache clean: %s\n", milliseconds(clean).c_str());
    std::printf("rm -rf:           %s\n", milliseconds(rm).c_str());
    // A value above 1 means the clean took longer than rm.
    std::printf("clean / rm:       %s\n", std::to_string(clean / rm).c_str());
    return 0;
}

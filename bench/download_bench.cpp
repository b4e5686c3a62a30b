// Download and verify a 256 MiB file over loopback HTTPS with download_file,
// side by side in one run with `curl -o FILE URL && sha256sum FILE` against
// the same server; prints the medians and their ratio (goal: at most 1).
//
//   download_bench [runs] [MiB]     defaults: 5 runs, 256 MiB
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "http/http.h"
#include "installer/download.h"
#include "installer/file_digest.h"

// posix_spawn in Server hands this environment on to the server.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Wraps a path in single quotes for the shell commands built below.
std::string quoted(const fs::path& path) { return "'" + path.string() + "'"; }

// True only when the shell ran the command and it exited with 0.
bool run(const std::string& command) { return std::system(command.c_str()) == 0; }

// Writes mebibytes blocks of 1 MiB from a xorshift sequence with a fixed seed, so every run serves
// the same bytes.
void write_body(const fs::path& path, std::size_t mebibytes)
{
    // 131072 words of eight bytes each, one MiB.
    std::vector<std::uint64_t> block((1 << 20) / sizeof(std::uint64_t));
    std::uint64_t state = 0x9E3779B97F4A7C15ull;
    std::ofstream out(path, std::ios::binary);
    for (std::size_t i = 0; i < mebibytes; ++i) {
        for (auto& word : block) {
            state ^= state << 13;
            state ^= state >> 7;
            state ^= state << 17;
            word = state;
        }
        out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(block.size() * 8));
    }
}

// The HTTPS file server as a child; its port is its first line.
struct Server {
    // Stays -1 when spawning failed, so the destructor then does nothing.
    pid_t pid = -1;
    // Stays 0 unless the server's first line parses as "PORT n"; main treats 0 as a server that
    // did not start.
    int port = 0;

    Server(const fs::path& script, const fs::path& cert, const fs::path& key, const fs::path& file)
    {
        int out[2];
        if (::pipe(out) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        // Keeps only the write end in the child, as its standard output.
        posix_spawn_file_actions_addclose(&actions, out[0]);
        const std::string args[] = {"/usr/bin/python3", script.string(), "--cert", cert.string(), "--key",
                                    key.string(),       "--file",        file.string()};
        std::vector<char*> argv;
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        // The parent's write end is closed above, so if the server dies before writing, read sees
        // end of file instead of blocking.
        char line[64] = {};
        // Bytes are read one at a time up to the newline, keeping at most 63 characters and the
        // closing zero.
        std::size_t used = 0;
        while (used < sizeof line - 1 && ::read(out[0], line + used, 1) == 1 && line[used] != '\n') ++used;
        ::close(out[0]);
        // If the line does not match, port keeps its 0.
        std::sscanf(line, "PORT %d", &port);
    }
    // Stops the server with SIGTERM and waits for it, so no child outlives the run.
    ~Server()
    {
        if (pid > 0) {
            ::kill(pid, SIGTERM);
            ::waitpid(pid, nullptr, 0);
        }
    }
};

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv)
{
    // A count that is not a number or is below 1 becomes 1; the size on the next line works the
    // same way.
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const std::size_t mebibytes = argc > 2 ? static_cast<std::size_t>(std::max(1, std::atoi(argv[2]))) : 256;

    char pattern[] = "/tmp/kestrove-download-bench-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) return 1;
    const fs::path dir = pattern;
    const fs::path body = dir / "package.bin";
    const fs::path cert = dir / "cert.pem";
    const fs::path key = dir / "key.pem";
    write_body(body, mebibytes);
    // Digest of the written body, which download_file checks its copy against.
    const std::string digest = kestrove::sha256_file_hex(body).value_or("");
    if (!run("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 1 -subj /CN=127.0.0.1 "
             "-addext subjectAltName=IP:127.0.0.1 -keyout " + quoted(key) + " -out " + quoted(cert) +
             " >/dev/null 2>&1")) {
        std::fprintf(stderr, "openssl failed\n");
        return 1;
    }
    // Trust only this certificate, whatever the machine's environment names.
    ::setenv("CURL_CA_BUNDLE", cert.c_str(), 1);
    ::unsetenv("SSL_CERT_DIR");
    // Proxies named in the environment are dropped so both clients reach loopback directly.
    for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
        ::unsetenv(name);
    kestrove::http::global_init();

    // The server script is found in the folder named by KESTROVE_BENCH_DIR.
    Server server(fs::path(KESTROVE_BENCH_DIR) / "https_file_server.py", cert, key, body);
    if (server.port == 0) {
        std::fprintf(stderr, "server did not start\n");
        return 1;
    }
    const std::string url = "https://127.0.0.1:" + std::to_string(server.port) + "/package.bin";
    const fs::path ours = dir / "ours.bin";
    const fs::path theirs = dir / "theirs.bin";
    // The pair is timed as one shell run, shell start included; sha256sum's output is discarded.
    const std::string pair = "curl -s --cacert " + quoted(cert) + " -o " + quoted(theirs) + " " + url +
                             " && sha256sum " + quoted(theirs) + " >/dev/null";

    std::vector<double> ours_seconds, pair_seconds;
    for (int i = 0; i < runs; ++i) {
        // Alternate which goes first, so neither always meets a warmer cache.
        for (int side = 0; side < 2; ++side) {
            // Even runs put download_file first and odd runs the pair: i=0 gives ours at side 0,
            // i=1 gives ours at side 1.
            const bool ours_turn = (side == 0) == (i % 2 == 0);
            // Both outputs are removed before each turn, outside the timed span.
            fs::remove(ours);
            fs::remove(theirs);
            const auto start = Clock::now();
            std::string failure;
            if (ours_turn) {
                // The progress callback is empty, so reporting costs nothing in the measure.
                auto result = kestrove::download_file(url, ours, digest, "Baixando", [](double, std::string) {});
                if (!result) failure = "download_file: " + result.error();
            } else if (!run(pair)) {
                failure = "curl && sha256sum failed";
            }
            const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
            // Any failure ends the benchmark with status 1.
            if (!failure.empty()) {
                std::fprintf(stderr, "%s\n", failure.c_str());
                return 1;
            }
            (ours_turn ? ours_seconds : pair_seconds).push_back(seconds);
        }
    }
    const double a = median(ours_seconds);
    const double b = median(pair_seconds);
    std::printf("%zu MiB over loopback HTTPS, median of %d runs\n", mebibytes, runs);
    // Throughput in MiB/s is the body size divided by the median time.
    std::printf("download_file (download + SHA-256): %.3f s  %.0f MiB/s\n", a, mebibytes / a);
    std::printf("curl -o + sha256sum:                %.3f s  %.0f MiB/s\n", b, mebibytes / b);
    // A ratio below 1 means download_file beat the pair.
    std::printf("ratio download_file / pair: %.2f\n", a / b);
    std::error_code ignored;
    // Errors while removing the folder are ignored.
    fs::remove_all(dir, ignored);
    return 0;
}

/*
 * Builds a fixture by running zip_fixtures.py under /usr/bin/python3 and waiting for it to exit.
 * The script writes folder/archive.zip and a file "expected", which is parsed as records of an
 * 8-byte little-endian length followed by that many bytes of one entry's contents.
 */
#include "zip_fixture.h"

#include <cstdint>
#include <cstdlib>
#include <spawn.h>
#include <stdexcept>
#include <string_view>
#include <sys/wait.h>

#include "temp_dir.h"

extern char** environ;

namespace kestrove::testing {
namespace {

// Returns the child's exit status, or -1 if it cannot be spawned, cannot be waited for, or ends
// without exiting normally, such as by a signal.
int run(const std::vector<std::string>& argv)
{
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    // posix_spawn does no PATH search, so argv[0] must be a full path.
    if (::posix_spawn(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return -1;
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

ZipFixture make_zip_fixture(std::string_view kind, const std::filesystem::path& folder)
{
    const char* source = std::getenv("KESTROVE_SOURCE_DIR");
    if (source == nullptr) throw std::runtime_error("KESTROVE_SOURCE_DIR is not set");
    const std::filesystem::path script = std::filesystem::path(source) / "tests/installer/zip_fixtures.py";
    if (run({"/usr/bin/python3", script.string(), std::string(kind), folder.string()}) != 0)
        throw std::runtime_error("zip_fixtures.py " + std::string(kind) + " failed");
    ZipFixture fixture{folder / "archive.zip", {}};
    const std::string expected = read_file(folder / "expected");
    std::string_view rest = expected;
    while (!rest.empty()) {
        std::uint64_t size = 0;
        if (rest.size() < 8) throw std::runtime_error("zip_fixtures.py wrote a length cut short");
        // rest[7] is the most significant byte, so the bytes 05 00 00 00 00 00 00 00 give a size
        // of 5.
        for (int i = 7; i >= 0; --i) size = (size << 8) | static_cast<std::uint8_t>(rest[i]);
        rest.remove_prefix(8);
        // Checking against the remaining bytes makes a file cut short throw instead of reading
        // past its end.
        if (size > rest.size()) throw std::runtime_error("zip_fixtures.py wrote an entry cut short");
        fixture.expected.emplace_back(rest.substr(0, size));
        rest.remove_prefix(size);
    }
    return fixture;
}

}  // namespace kestrove::testing

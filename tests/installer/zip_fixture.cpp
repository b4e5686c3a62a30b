#include "zip_fixture.h"

#include <cstdlib>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>

#include "temp_dir.h"

extern char** environ;

namespace kestrove::testing {
namespace {

int run(const std::vector<std::string>& argv)
{
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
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
    for (int i = 0;; ++i) {
        const auto entry = folder / ("entry" + std::to_string(i));
        if (!std::filesystem::exists(entry)) break;
        fixture.expected.push_back(read_file(entry));
    }
    return fixture;
}

}  // namespace kestrove::testing

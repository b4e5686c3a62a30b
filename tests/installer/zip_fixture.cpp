#include "zip_fixture.h"

#include <cstdlib>
#include <stdexcept>

#include "process_runner.h"
#include "temp_dir.h"

namespace kestrove::testing {

ZipFixture make_zip_fixture(std::string_view kind, const std::filesystem::path& folder)
{
    const char* source = std::getenv("KESTROVE_SOURCE_DIR");
    if (source == nullptr) throw std::runtime_error("KESTROVE_SOURCE_DIR is not set");
    const std::filesystem::path script = std::filesystem::path(source) / "tests/installer/zip_fixtures.py";
    const auto result = run_process({"/usr/bin/python3", script.string(), std::string(kind), folder.string()});
    if (result.exit_status != 0)
        throw std::runtime_error("zip_fixtures.py " + std::string(kind) + " failed: " + result.err);
    ZipFixture fixture{folder / "archive.zip", {}};
    for (int i = 0;; ++i) {
        const auto entry = folder / ("entry" + std::to_string(i));
        if (!std::filesystem::exists(entry)) break;
        fixture.expected.push_back(read_file(entry));
    }
    return fixture;
}

}  // namespace kestrove::testing

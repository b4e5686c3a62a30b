// Archives made at test time by other tools (Python's zipfile, 7-Zip, Info-ZIP
// zip, the zstd command), through zip_fixtures.py.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace kestrove::testing {

struct ZipFixture {
    std::filesystem::path archive;
    std::vector<std::string> expected;  // contents of the entries that read back, in directory order
};

// Makes the archive of `kind` (see zip_fixtures.py) inside `folder`.
ZipFixture make_zip_fixture(std::string_view kind, const std::filesystem::path& folder);

}  // namespace kestrove::testing

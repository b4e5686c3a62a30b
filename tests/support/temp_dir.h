// A fresh folder under the system's temporary folder, removed with its
// contents when the fixture goes.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace kestrove::testing {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

protected:
    explicit TempDir(const std::filesystem::path& parent);

private:
    std::filesystem::path path_;
};

// A fresh folder directly in /tmp that belongs to the user "nobody", mode
// 0700, for what the tests' probe writes as that user (process_probe.cpp).
// No folder below TMPDIR would do: a private TMPDIR (mode 0700, as
// libpam-tmpdir makes one at each login) keeps every other user out.
class NobodysDir : public TempDir {
public:
    NobodysDir();
};

// Whole-file helpers for fixtures.
void write_file(const std::filesystem::path& path, std::string_view bytes);
std::string read_file(const std::filesystem::path& path);

}  // namespace kestrove::testing

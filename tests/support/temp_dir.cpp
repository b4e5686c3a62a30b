/*
 * Creates unique test folders with mkdtemp and removes them with their contents when they go;
 * NobodysDir hands its folder over to nobody. write_file and read_file move whole files as raw
 * bytes.
 */
#include "temp_dir.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <unistd.h>

namespace kestrove::testing {

TempDir::TempDir() : TempDir(std::filesystem::temp_directory_path()) {}

TempDir::TempDir(const std::filesystem::path& parent)
{
    std::string pattern = (parent / "kestrove-test-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place with a unique name and creates the folder with mode
    // 0700.
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

NobodysDir::NobodysDir() : TempDir("/tmp")
{
    if (::chown(path().c_str(), 65534, 65534) != 0) throw std::runtime_error("cannot give " + path().string() + " to nobody");
}

TempDir::~TempDir()
{
    std::error_code ignored;
    // Owner rights on the top folder come back first, so that remove_all can enter and empty it
    // even if a test took them away; both errors are ignored, so the destructor never throws.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
}

void write_file(const std::filesystem::path& path, std::string_view bytes)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::string read_file(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace kestrove::testing

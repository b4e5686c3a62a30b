/*
 * Builds each kind of hostile file at a path, in place of whatever stood there, and names the
 * kinds for parameterised tests.
 */
#include "hostile_file.h"

#include <cstdio>
#include <stdexcept>
#include <sys/stat.h>

namespace kestrove::testing {

namespace fs = std::filesystem;

std::string hostile_kind_name(HostileKind kind)
{
    switch (kind) {
    case HostileKind::folder: return "folder";
    case HostileKind::fifo: return "fifo";
    case HostileKind::link_to_dev_zero: return "link_to_dev_zero";
    case HostileKind::huge: return "huge";
    }
    return "unknown";
}

std::vector<HostileKind> all_hostile_kinds()
{
    return {HostileKind::folder, HostileKind::fifo, HostileKind::link_to_dev_zero, HostileKind::huge};
}

void make_hostile(const fs::path& path, HostileKind kind)
{
    fs::create_directories(path.parent_path());
    // Clears the place first, even a folder with contents, since mkfifo and create_symlink both
    // fail on an existing entry.
    fs::remove_all(path);
    switch (kind) {
    case HostileKind::folder: fs::create_directories(path / "inside"); return;
    case HostileKind::fifo:
        if (::mkfifo(path.c_str(), 0600) != 0) throw std::runtime_error("mkfifo failed: " + path.string());
        return;
    case HostileKind::link_to_dev_zero: fs::create_symlink("/dev/zero", path); return;
    case HostileKind::huge: {
        std::FILE* out = std::fopen(path.c_str(), "wb");
        if (out == nullptr) throw std::runtime_error("cannot create " + path.string());
        std::fclose(out);
        // Grows the empty file to 4 << 30 = 4294967296 bytes without writing any data, so it takes
        // no blocks on a filesystem with sparse files.
        fs::resize_file(path, std::uint64_t{4} << 30);
        return;
    }
    }
}

}  // namespace kestrove::testing

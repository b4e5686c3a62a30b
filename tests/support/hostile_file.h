// What a hostile or broken machine can leave where the launcher expects one
// of its files: each kind has hung, crashed or exhausted a reader before.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace kestrove::testing {

enum class HostileKind {
    folder,            // a folder of that name
    fifo,              // a named pipe nobody writes to: an ordinary open waits for ever
    link_to_dev_zero,  // reads without end
    huge,              // a sparse file of 4 GiB: far past every bound
};

std::string hostile_kind_name(HostileKind kind);
std::vector<HostileKind> all_hostile_kinds();

// Puts the kind at `path` (its folder is created), in place of what was there.
void make_hostile(const std::filesystem::path& path, HostileKind kind);

}  // namespace kestrove::testing

// A folder held open by handle. Names are looked up relative to that handle;
// removals never go through a link, so removing a tree can never reach
// outside it, whatever links it holds or gains meanwhile.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace kestrove::platform {

enum class EntryKind { missing, file, folder, link, other };

struct DirEntry {
    std::string name;
    EntryKind kind = EntryKind::other;
};

// Which folder on which volume: equal for two paths that reach the same folder.
struct FolderIdentity {
    std::uint64_t volume = 0;
    std::uint64_t index = 0;
    friend bool operator==(const FolderIdentity&, const FolderIdentity&) = default;
};

class DirHandle {
public:
    // Opens the folder itself; links on the way to it are followed. The
    // error is the system's text.
    [[nodiscard]] static std::expected<DirHandle, std::string> open(const std::filesystem::path& path);

    DirHandle(DirHandle&& other) noexcept;
    DirHandle& operator=(DirHandle&& other) noexcept;
    DirHandle(const DirHandle&) = delete;
    DirHandle& operator=(const DirHandle&) = delete;
    ~DirHandle();

    // A sub-folder by name, reached as its path reaches it: a link of that
    // name is followed (a player may keep a folder on another disk).
    [[nodiscard]] std::expected<DirHandle, std::string> open_child(std::string_view name) const;

    // What the name is, without following a link; `missing` when nothing is there.
    EntryKind kind_of(std::string_view name) const;

    // The entries, without "." and "..".
    [[nodiscard]] std::expected<std::vector<DirEntry>, std::string> list() const;

    // Removes a file or a link (never what it points to); a folder fails.
    [[nodiscard]] std::expected<void, std::string> remove_file(std::string_view name) const;

    // Removes a folder with everything inside it; links inside, and a link
    // at the name itself, are removed as links. A file at the name fails.
    // Goes on past entries it cannot remove and reports the first failure.
    [[nodiscard]] std::expected<void, std::string> remove_tree(std::string_view name) const;

    FolderIdentity identity() const;

private:
    explicit DirHandle(int descriptor) : descriptor_(descriptor) {}
    int descriptor_ = -1;
};

}  // namespace kestrove::platform

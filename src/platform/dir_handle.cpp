/*
 * Holds a folder descriptor and resolves every name relative to it with the *at calls. Removing a
 * tree runs through helpers that call each other: remove_folder_at opens a sub-folder without
 * following links, and empty_folder lists it whole through read_entries and deletes each entry,
 * recursing into remove_folder_at for folders. The helpers pass errno values, and the public
 * methods turn them into the system's text.
 */
#include "platform/dir_handle.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include "platform/env.h"

namespace kestrove::platform {
namespace {

// Turns an errno value into the error side of the public results; for example, ENOENT becomes the
// system's message followed by " (os error 2)".
std::unexpected<std::string> failure(int error_number) { return std::unexpected(system_error_text(error_number)); }

EntryKind kind_from_mode(mode_t mode)
{
    if (S_ISREG(mode)) return EntryKind::file;
    if (S_ISDIR(mode)) return EntryKind::folder;
    if (S_ISLNK(mode)) return EntryKind::link;
    return EntryKind::other;
}

EntryKind kind_at(int dir, const char* name)
{
    struct stat info {};
    // Any failure, not only a vanished name, reads as missing, and AT_SYMLINK_NOFOLLOW makes a
    // link report as a link rather than as its target.
    if (::fstatat(dir, name, &info, AT_SYMLINK_NOFOLLOW) != 0) return EntryKind::missing;
    return kind_from_mode(info.st_mode);
}

int open_folder_at(int dir, const char* name)
{
    // O_NOFOLLOW makes a link at the name fail with ELOOP or ENOTDIR instead of being entered, and
    // remove_folder_at relies on that.
    return ::openat(dir, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// The listing is read whole before anything is removed: removing entries
// while the folder is being read may make the reader skip some.
int read_entries(int dir, std::vector<DirEntry>& entries)
{
    // fdopendir takes over the descriptor it is given and closedir closes it, so a duplicate is
    // handed over and `dir` stays open.
    const int own = ::fcntl(dir, F_DUPFD_CLOEXEC, 0);
    if (own < 0) return errno;
    DIR* stream = ::fdopendir(own);
    if (stream == nullptr) {
        const int error = errno;
        ::close(own);
        return error;
    }
    // The duplicate shares the read position with `dir`.
    ::rewinddir(stream);
    int error = 0;
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(stream);
        if (entry == nullptr) {
            // readdir returns null both at the end and on error; errno was cleared just before, so
            // 0 here means the end.
            error = errno;
            break;
        }
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        EntryKind kind = EntryKind::other;
        switch (entry->d_type) {
        case DT_REG: kind = EntryKind::file; break;
        case DT_DIR: kind = EntryKind::folder; break;
        case DT_LNK: kind = EntryKind::link; break;
        // Some file systems leave the type unset, so the name is then looked up without following
        // a link.
        case DT_UNKNOWN: kind = kind_at(dir, entry->d_name); break;
        default: break;
        }
        entries.push_back({std::string(name), kind});
    }
    ::closedir(stream);
    return error;
}

int remove_folder_at(int parent, const char* name);

// Empties the folder open at `dir`; the first error, or 0.
int empty_folder(int dir)
{
    std::vector<DirEntry> entries;
    // A listing error is kept as the first error, but whatever was read is still removed.
    int first_error = read_entries(dir, entries);
    auto note = [&](int error) {
        if (first_error == 0) first_error = error;
    };
    for (const DirEntry& entry : entries) {
        if (entry.kind == EntryKind::folder) {
            // Folders are emptied and removed recursively, and one descriptor stays open per level
            // of nesting while descending.
            if (const int error = remove_folder_at(dir, entry.name.c_str())) note(error);
        } else if (::unlinkat(dir, entry.name.c_str(), 0) != 0 && errno != ENOENT) {
            // It may have become a folder since it was listed.
            if (errno != EISDIR) note(errno);
            else if (const int error = remove_folder_at(dir, entry.name.c_str())) note(error);
        }
    }
    return first_error;
}

int remove_folder_at(int parent, const char* name)
{
    const int dir = open_folder_at(parent, name);
    if (dir < 0) {
        const int error = errno;
        if (error == ENOENT) return 0;
        // Replaced by a link or a file since it was listed: remove that as it is.
        if (error == ELOOP || error == ENOTDIR) return ::unlinkat(parent, name, 0) == 0 ? 0 : errno;
        return error;
    }
    // Emptying goes on past failures, so removal of the folder itself is still tried.
    const int inner_error = empty_folder(dir);
    ::close(dir);
    if (::unlinkat(parent, name, AT_REMOVEDIR) != 0 && errno != ENOENT)
        return inner_error != 0 ? inner_error : errno;
    return inner_error;
}

}  // namespace

std::expected<DirHandle, std::string> DirHandle::open(const std::filesystem::path& path)
{
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) return failure(errno);
    return DirHandle(descriptor);
}

DirHandle::DirHandle(DirHandle&& other) noexcept : descriptor_(std::exchange(other.descriptor_, -1)) {}

DirHandle& DirHandle::operator=(DirHandle&& other) noexcept
{
    if (this != &other) {
        if (descriptor_ >= 0) ::close(descriptor_);
        descriptor_ = std::exchange(other.descriptor_, -1);
    }
    return *this;
}

DirHandle::~DirHandle()
{
    if (descriptor_ >= 0) ::close(descriptor_);
}

std::expected<DirHandle, std::string> DirHandle::open_child(std::string_view name) const
{
    const int descriptor = ::openat(descriptor_, std::string(name).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) return failure(errno);
    return DirHandle(descriptor);
}

EntryKind DirHandle::kind_of(std::string_view name) const { return kind_at(descriptor_, std::string(name).c_str()); }

std::expected<std::vector<DirEntry>, std::string> DirHandle::list() const
{
    std::vector<DirEntry> entries;
    if (const int error = read_entries(descriptor_, entries)) return failure(error);
    return entries;
}

std::expected<void, std::string> DirHandle::remove_file(std::string_view name) const
{
    if (::unlinkat(descriptor_, std::string(name).c_str(), 0) != 0) return failure(errno);
    return {};
}

std::expected<void, std::string> DirHandle::remove_tree(std::string_view name) const
{
    const std::string entry(name);
    // The kind is read without following links, so a link at the name is unlinked itself and never
    // entered.
    switch (kind_at(descriptor_, entry.c_str())) {
    case EntryKind::missing: return failure(ENOENT);
    case EntryKind::folder: break;
    case EntryKind::link: return remove_file(name);
    case EntryKind::file:
    case EntryKind::other: return failure(ENOTDIR);
    }
    // The name may change between the check above and this call; remove_folder_at unlinks a link
    // or file that appears there meanwhile.
    if (const int error = remove_folder_at(descriptor_, entry.c_str())) return failure(error);
    return {};
}

FolderIdentity DirHandle::identity() const
{
    struct stat info {};
    if (::fstat(descriptor_, &info) != 0) return {};
    return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

}  // namespace kestrove::platform

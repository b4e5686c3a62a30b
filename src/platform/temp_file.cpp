#include "platform/temp_file.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "platform/env.h"
#include "platform/whole_file.h"
#include "text/ascii.h"

namespace kestrove::platform {
namespace {

constexpr std::string_view temp_prefix = ".kestrove-";
constexpr std::string_view temp_suffix = ".tmp";
constexpr std::size_t temp_digits = 16;

std::unexpected<std::string> failure(int error_number) { return std::unexpected(system_error_text(error_number)); }

std::string random_temp_name()
{
    std::uint64_t value = 0;
    if (::getrandom(&value, sizeof value, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof value)) {
        static std::atomic<std::uint64_t> counter{0};
        value = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                (static_cast<std::uint64_t>(::getpid()) << 40) ^ counter.fetch_add(0x9E3779B97F4A7C15);
    }
    std::string name(temp_prefix);
    name += hex_digits(value, static_cast<int>(temp_digits));
    name += temp_suffix;
    return name;
}

bool is_temp_name(std::string_view name)
{
    if (name.size() != temp_prefix.size() + temp_digits + temp_suffix.size()) return false;
    if (!name.starts_with(temp_prefix) || !name.ends_with(temp_suffix)) return false;
    for (char c : name.substr(temp_prefix.size(), temp_digits))
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// True while `name` in the folder is still the file open at `fd`.
bool still_named(int folder, const std::string& name, int fd)
{
    struct stat open_file {}, named {};
    return ::fstat(fd, &open_file) == 0 && ::fstatat(folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
           same_file(open_file, named);
}

// An unnamed file is named later through /proc (linking by descriptor alone
// needs a privilege the launcher does not have).
bool can_use_unnamed_files() { return ::access("/proc/self/fd", X_OK) == 0; }

std::string proc_path(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

std::vector<std::string> entry_names(int folder)
{
    std::vector<std::string> names;
    const int own = ::fcntl(folder, F_DUPFD_CLOEXEC, 0);
    if (own < 0) return names;
    DIR* stream = ::fdopendir(own);
    if (stream == nullptr) {
        ::close(own);
        return names;
    }
    ::rewinddir(stream);
    while (const dirent* entry = ::readdir(stream)) names.emplace_back(entry->d_name);
    ::closedir(stream);
    return names;
}

}  // namespace

std::shared_ptr<const int> share_descriptor(int fd)
{
    return std::shared_ptr<const int>(new int(fd), [](const int* owned) {
        ::close(*owned);
        delete owned;
    });
}

std::expected<std::shared_ptr<const int>, std::string> open_folder(const std::filesystem::path& dir)
{
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return failure(errno);
    return share_descriptor(fd);
}

std::expected<TempFile, std::string> TempFile::create(std::shared_ptr<const int> folder, unsigned mode,
                                                     TempNaming naming)
{
    if (naming == TempNaming::unnamed_where_possible && can_use_unnamed_files()) {
        const int fd = ::openat(*folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
        if (fd >= 0) {
            // Held from before the file has a name, so no sweep ever sees it unlocked.
            ::flock(fd, LOCK_EX);
            return TempFile(std::move(folder), fd, {});
        }
        // Not every file system has unnamed files: a named one then.
    }
    for (int attempt = 0;; ++attempt) {
        std::string name = random_temp_name();
        const int fd = ::openat(*folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd < 0) {
            if (errno == EEXIST && attempt < 100) continue;
            return failure(errno);
        }
        ::flock(fd, LOCK_EX);
        // A sweep may have taken the new file for a leftover before it was
        // locked; then it is gone and another name is tried.
        if (still_named(*folder, name, fd)) return TempFile(std::move(folder), fd, std::move(name));
        ::close(fd);
        if (attempt == 100) return failure(ENOENT);
    }
}

TempFile::TempFile(TempFile&& other) noexcept
    : folder_(std::move(other.folder_)), descriptor_(std::exchange(other.descriptor_, -1)),
      name_(std::move(other.name_))
{
    other.name_.clear();
}

TempFile::~TempFile() { discard(); }

void TempFile::discard()
{
    if (!name_.empty() && folder_) ::unlinkat(*folder_, name_.c_str(), 0);
    name_.clear();
    if (descriptor_ >= 0) ::close(descriptor_);
    descriptor_ = -1;
}

std::expected<void, std::string> TempFile::write(std::span<const std::uint8_t> bytes)
{
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (const int error = write_all(descriptor_, text); error != 0) return failure(error);
    return {};
}

std::expected<void, std::string> TempFile::sync()
{
    if (::fsync(descriptor_) != 0) return failure(errno);
    return {};
}

// Some file systems report a failed write only when the file is closed. The
// lock belongs to the open file, which a duplicate keeps open until the file
// has its place. A failure discards the file.
std::expected<void, std::string> TempFile::close_file()
{
    const int kept = ::fcntl(descriptor_, F_DUPFD_CLOEXEC, 0);
    const int error = kept < 0 ? errno : ::close(descriptor_) != 0 ? errno : 0;
    if (kept >= 0) descriptor_ = kept;
    if (error == 0) return {};
    discard();
    return failure(error);
}

std::expected<void, std::string> TempFile::give_name()
{
    for (int attempt = 0;; ++attempt) {
        std::string name = random_temp_name();
        if (::linkat(AT_FDCWD, proc_path(descriptor_).c_str(), *folder_, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            name_ = std::move(name);
            return {};
        }
        if (errno != EEXIST || attempt == 100) return failure(errno);
    }
}

// rename is what replaces a name in one step; an unnamed file gets a
// temporary one just before.
std::expected<void, std::string> TempFile::rename_to(const std::string& name)
{
    std::expected<void, std::string> outcome;
    if (name_.empty()) outcome = give_name();
    if (outcome && ::renameat(*folder_, name_.c_str(), *folder_, name.c_str()) != 0) outcome = failure(errno);
    if (outcome) name_.clear();
    discard();
    return outcome;
}

std::expected<void, std::string> TempFile::replace(const std::string& name)
{
    if (auto closed = close_file(); !closed) return closed;
    return rename_to(name);
}

std::expected<void, std::string> TempFile::place(const std::string& name)
{
    if (auto closed = close_file(); !closed) return closed;
    // Removing the old name first, rather than renaming over it, keeps ext4
    // from forcing the new file's data out to disk on every replacement.
    if (::unlinkat(*folder_, name.c_str(), 0) != 0 && errno != ENOENT && errno != EISDIR) {
        const int error = errno;
        discard();
        return failure(error);
    }
    if (name_.empty()) {
        if (::linkat(AT_FDCWD, proc_path(descriptor_).c_str(), *folder_, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            discard();
            return {};
        }
        // Something took the name meanwhile: it is replaced as a whole.
        if (errno != EEXIST) {
            const int error = errno;
            discard();
            return failure(error);
        }
    }
    return rename_to(name);
}

void remove_temp_leftovers(const std::shared_ptr<const int>& shared)
{
    const int folder = *shared;
    for (const std::string& name : entry_names(folder)) {
        if (!is_temp_name(name)) continue;
        const int fd = ::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat info {};
        // A writer holds its lock until the file has its place: a lock we can
        // take belongs to nobody, and the file is a crashed writer's.
        if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            still_named(folder, name, fd))
            ::unlinkat(folder, name.c_str(), 0);
        ::close(fd);
    }
}

void remove_temp_leftovers(const std::filesystem::path& folder)
{
    if (auto opened = open_folder(folder)) remove_temp_leftovers(*opened);
}

}  // namespace kestrove::platform

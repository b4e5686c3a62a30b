#include "platform/contained_folder.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/env.h"

namespace kestrove::platform {
namespace {

std::shared_ptr<const int> own_descriptor(int fd)
{
    return std::shared_ptr<const int>(new int(fd), [](const int* owned) {
        ::close(*owned);
        delete owned;
    });
}

std::string temp_name()
{
    static std::atomic<unsigned> counter{0};
    return ".kestrove-" + std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1)) + ".part";
}

}  // namespace

std::expected<ContainedFolder, std::string> ContainedFolder::open(const std::filesystem::path& dir)
{
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return std::unexpected(system_error_text(errno));
    return ContainedFolder(own_descriptor(fd));
}

std::expected<ContainedFolder, std::string> ContainedFolder::subfolder(std::span<const std::string> parts) const
{
    std::shared_ptr<const int> current = descriptor_;
    for (const std::string& part : parts) {
        if (::mkdirat(*current, part.c_str(), 0755) != 0 && errno != EEXIST)
            return std::unexpected(system_error_text(errno));
        const int fd = ::openat(*current, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) return std::unexpected(system_error_text(errno));
        current = own_descriptor(fd);
    }
    return ContainedFolder(std::move(current));
}

std::expected<ContainedFile, std::string> ContainedFolder::create_file() const
{
    for (int attempt = 0;; ++attempt) {
        std::string name = temp_name();
        const int fd =
            ::openat(*descriptor_, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd >= 0) return ContainedFile(descriptor_, fd, std::move(name));
        if (errno != EEXIST || attempt == 100) return std::unexpected(system_error_text(errno));
    }
}

ContainedFile::ContainedFile(ContainedFile&& other) noexcept
    : folder_(std::move(other.folder_)), descriptor_(other.descriptor_), temp_name_(std::move(other.temp_name_))
{
    other.descriptor_ = -1;
    other.temp_name_.clear();
}

ContainedFile::~ContainedFile() { discard(); }

void ContainedFile::discard()
{
    if (descriptor_ >= 0) ::close(descriptor_);
    descriptor_ = -1;
    if (!temp_name_.empty() && folder_) ::unlinkat(*folder_, temp_name_.c_str(), 0);
    temp_name_.clear();
}

std::expected<void, std::string> ContainedFile::write(std::span<const std::uint8_t> bytes)
{
    while (!bytes.empty()) {
        const ssize_t written = ::write(descriptor_, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(system_error_text(errno));
        }
        bytes = bytes.subspan(static_cast<std::size_t>(written));
    }
    return {};
}

std::expected<void, std::string> ContainedFile::commit(const std::string& name)
{
    if (::close(descriptor_) != 0) {
        descriptor_ = -1;
        const int error = errno;
        discard();
        return std::unexpected(system_error_text(error));
    }
    descriptor_ = -1;
    // Removing the old name first, rather than renaming over it, keeps ext4
    // from forcing the new file's data out to disk on every replacement.
    if (::unlinkat(*folder_, name.c_str(), 0) != 0 && errno != ENOENT && errno != EISDIR) {
        const int error = errno;
        discard();
        return std::unexpected(system_error_text(error));
    }
    if (::renameat(*folder_, temp_name_.c_str(), *folder_, name.c_str()) != 0) {
        const int error = errno;
        discard();
        return std::unexpected(system_error_text(error));
    }
    temp_name_.clear();
    return {};
}

}  // namespace kestrove::platform

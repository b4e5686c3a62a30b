/*
 * ContainedFolder keeps a shared directory descriptor and resolves every name against it.
 * subfolder walks the parts one at a time with mkdirat and openat, each relative to the folder
 * opened last. create_file and remove_leftovers hand the descriptor to the TempFile helpers.
 */
#include "platform/contained_folder.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

#include "platform/env.h"

namespace kestrove::platform {

std::expected<ContainedFolder, std::string> ContainedFolder::open(const std::filesystem::path& dir)
{
    auto opened = open_folder(dir);
    if (!opened) return std::unexpected(opened.error());
    return ContainedFolder(std::move(*opened));
}

std::expected<ContainedFolder, std::string> ContainedFolder::subfolder(std::span<const std::string> parts) const
{
    std::shared_ptr<const int> current = descriptor_;
    for (const std::string& part : parts) {
        // An existing entry is no error here; if it is a link or not a folder, openat with
        // O_NOFOLLOW and O_DIRECTORY refuses it.
        if (::mkdirat(*current, part.c_str(), 0755) != 0 && errno != EEXIST)
            return std::unexpected(system_error_text(errno));
        const int fd = ::openat(*current, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) return std::unexpected(system_error_text(errno));
        // Each opened part becomes the base for the next; with no parts, the folder's own
        // descriptor is shared.
        current = share_descriptor(fd);
    }
    return ContainedFolder(std::move(current));
}

std::expected<ContainedFile, std::string> ContainedFolder::create_file() const
{
    auto file = TempFile::create(descriptor_, 0644);
    if (!file) return std::unexpected(file.error());
    return ContainedFile(std::move(*file));
}

void ContainedFolder::remove_leftovers() const { remove_temp_leftovers(descriptor_); }

}  // namespace kestrove::platform

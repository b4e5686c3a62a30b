/*
 * Opens a file read-only and reads exact byte ranges from it with pread, so reads take their
 * offset explicitly and move no shared file position. The size is taken once, at open. A move
 * hands the descriptor over and leaves -1 behind, so only one object ever closes it.
 */
#include "platform/random_access_file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/env.h"

namespace kestrove::platform {

std::expected<RandomAccessFile, std::string> RandomAccessFile::open(const std::filesystem::path& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::unexpected(system_error_text(errno));
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        // errno is saved before close, which may overwrite it.
        const int error = errno;
        ::close(fd);
        return std::unexpected(system_error_text(error));
    }
    // A directory can be opened read-only without error, so it is rejected here with the system's
    // EISDIR text.
    if (S_ISDIR(info.st_mode)) {
        ::close(fd);
        return std::unexpected(system_error_text(EISDIR));
    }
    // The size is not read again: growth after opening goes unseen, and shrinking shows up as an
    // end-of-file error in read_at.
    return RandomAccessFile(fd, static_cast<std::uint64_t>(info.st_size));
}

RandomAccessFile::RandomAccessFile(RandomAccessFile&& other) noexcept
    : descriptor_(other.descriptor_), size_(other.size_)
{
    other.descriptor_ = -1;
}

RandomAccessFile& RandomAccessFile::operator=(RandomAccessFile&& other) noexcept
{
    if (this != &other) {
        // The self-move check matters here: without it this would close the very descriptor it is
        // about to keep.
        if (descriptor_ >= 0) ::close(descriptor_);
        descriptor_ = other.descriptor_;
        size_ = other.size_;
        other.descriptor_ = -1;
    }
    return *this;
}

RandomAccessFile::~RandomAccessFile()
{
    if (descriptor_ >= 0) ::close(descriptor_);
}

std::expected<void, std::string> RandomAccessFile::read_at(std::uint64_t offset, std::span<std::uint8_t> out) const
{
    while (!out.empty()) {
        const ssize_t got = ::pread(descriptor_, out.data(), out.size(), static_cast<off_t>(offset));
        if (got < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(system_error_text(errno));
        }
        // Zero means the file ended before `out` was filled; for 16 bytes at offset 100 of a
        // 108-byte file, the first pread gets 8 and the next 0.
        if (got == 0) return std::unexpected(std::string("unexpected end of file"));
        out = out.subspan(static_cast<std::size_t>(got));
        offset += static_cast<std::uint64_t>(got);
    }
    return {};
}

}  // namespace kestrove::platform

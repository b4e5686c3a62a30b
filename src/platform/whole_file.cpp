/*
 * Writes a whole byte string to a file by path. write_whole_file_errno opens it (created, or
 * truncated), lets write_all loop until every byte is written, then closes it and reports the
 * errno of whichever step failed; write_whole_file turns that errno into the system's text. In
 * fresh mode the name is unlinked first, and O_EXCL makes the open fail if anything stands there
 * again.
 */
#include "platform/whole_file.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include "platform/env.h"

namespace kestrove::platform {

int write_all(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            // An interrupted write wrote nothing, so it is simply retried.
            if (errno == EINTR) continue;
            return errno;
        }
        // A partial write drops only the bytes taken; the rest go next pass.
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return 0;
}

std::expected<void, int> write_whole_file_errno(const std::filesystem::path& path, std::string_view bytes,
                                                const WholeFile& how)
{
    int flags = O_WRONLY | O_CREAT | O_CLOEXEC;
    if (how.fresh) {
        ::unlink(path.c_str());
        flags |= O_EXCL;
    } else {
        flags |= O_TRUNC;
    }
    const int fd = ::open(path.c_str(), flags, how.mode);
    if (fd < 0) return std::unexpected(errno);
    if (const int error = write_all(fd, bytes); error != 0) {
        ::close(fd);
        return std::unexpected(error);
    }
    // A file system may report a failed write only when the file is closed.
    if (::close(fd) != 0) return std::unexpected(errno);
    return {};
}

std::expected<void, std::string> write_whole_file(const std::filesystem::path& path, std::string_view bytes,
                                                  const WholeFile& how)
{
    auto written = write_whole_file_errno(path, bytes, how);
    if (!written) return std::unexpected(system_error_text(written.error()));
    return {};
}

}  // namespace kestrove::platform

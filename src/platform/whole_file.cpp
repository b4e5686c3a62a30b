#include "platform/whole_file.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include "platform/env.h"

namespace kestrove::platform {

std::expected<void, std::string> write_whole_file(const std::filesystem::path& path, std::string_view bytes)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return std::unexpected(system_error_text(errno));
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            const int error = errno;
            ::close(fd);
            return std::unexpected(system_error_text(error));
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    if (::close(fd) != 0) return std::unexpected(system_error_text(errno));
    return {};
}

}  // namespace kestrove::platform

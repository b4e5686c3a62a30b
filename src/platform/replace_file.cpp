#include "platform/replace_file.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include "platform/env.h"

namespace kestrove::platform {

std::expected<void, std::string> replace_file(const std::filesystem::path& path, std::string_view bytes)
{
    std::string temporary = path.string() + ".XXXXXX";
    const int descriptor = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (descriptor < 0) return std::unexpected(system_error_text(errno));

    auto fail = [&](int error) -> std::expected<void, std::string> {
        ::close(descriptor);
        ::unlink(temporary.c_str());
        return std::unexpected(system_error_text(error));
    };
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t count = ::write(descriptor, bytes.data() + written, bytes.size() - written);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) return fail(errno);
        written += static_cast<std::size_t>(count);
    }
    if (::fsync(descriptor) != 0) return fail(errno);
    if (::close(descriptor) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        return std::unexpected(system_error_text(error));
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        return std::unexpected(system_error_text(error));
    }
    return {};
}

}  // namespace kestrove::platform

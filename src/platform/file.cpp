/*
 * Reads whole regular files under a size limit along with a stamp of their state, and provides an
 * inter-process lock and an append-only file. Every open is made without blocking and then refused
 * unless fstat shows a regular file. read_regular_file is the one reader; the other readers narrow
 * its result to the bytes or to nothing on failure, or add a UTF-8 check.
 */
#include "platform/file.h"

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "platform/env.h"
#include "platform/whole_file.h"
#include "text/unicode.h"

namespace kestrove::platform {
namespace {

std::int64_t nanoseconds(const timespec& time)
{
    // Seconds and nanoseconds combine into one count; for example, 2 s and 5 ns give
    // 2'000'000'005.
    return static_cast<std::int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

FileStamp stamp_of(const struct stat& info)
{
    return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino),
            static_cast<std::uint64_t>(info.st_size), nanoseconds(info.st_mtim), nanoseconds(info.st_ctim)};
}

// Refuses what is not a regular file; a folder keeps the system's own text.
std::optional<std::string> refusal(const struct stat& info)
{
    if (S_ISREG(info.st_mode)) return std::nullopt;
    if (S_ISDIR(info.st_mode)) return system_error_text(EISDIR);
    return std::string("não é um arquivo comum");
}

}  // namespace

std::string file_too_large_text(std::size_t limit)
{
    // The limit shown is rounded down to whole MiB, so the default 16 << 20 reads as 16.
    return "arquivo maior que o limite de " + std::to_string(limit >> 20) + " MiB";
}

std::expected<FileContent, std::string> read_regular_file(const std::filesystem::path& path, std::size_t limit)
{
    // File systems stamp changes with the coarse clock: a change time before
    // this moment can only be followed by a different one.
    timespec opened_at{};
    ::clock_gettime(CLOCK_REALTIME_COARSE, &opened_at);

    // O_NONBLOCK keeps the open of a FIFO from waiting for a writer, and the fstat below then
    // refuses it.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return std::unexpected(system_error_text(errno));
    // Closes the descriptor on every failure path after the open succeeded.
    auto fail = [fd](std::string text) -> std::expected<FileContent, std::string> {
        ::close(fd);
        return std::unexpected(std::move(text));
    };
    struct stat info {};
    if (::fstat(fd, &info) != 0) return fail(system_error_text(errno));
    if (auto refused = refusal(info)) return fail(std::move(*refused));
    if (static_cast<std::uint64_t>(info.st_size) > limit) return fail(file_too_large_text(limit));

    FileContent content;
    content.stamp = stamp_of(info);
    // The test is strictly earlier because a change in the same coarse tick as the open could be
    // followed by a write with an identical stamp.
    content.settled = nanoseconds(info.st_ctim) < nanoseconds(opened_at);
    // The size is only a hint (the file may grow meanwhile, /proc reports 0):
    // the limit holds for what is actually read.
    content.bytes.resize(static_cast<std::size_t>(info.st_size) + 1);
    std::size_t used = 0;
    while (true) {
        if (used == content.bytes.size()) {
            if (used > limit) return fail(file_too_large_text(limit));
            // Growth doubles the buffer with a floor of 64 KiB and a cap of limit + 1. For
            // example, a /proc file reporting size 0 starts with 1 byte and then grows to 65'536.
            // Reaching limit + 1 bytes fails at the top of the next pass, so at most one byte
            // beyond the limit is ever read.
            content.bytes.resize(std::min(limit + 1, std::max<std::size_t>(used * 2, 65'536)));
        }
        const ssize_t got = ::read(fd, content.bytes.data() + used, content.bytes.size() - used);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return fail(system_error_text(errno));
        if (got == 0) break;
        used += static_cast<std::size_t>(got);
    }
    ::close(fd);
    if (used > limit) return std::unexpected(file_too_large_text(limit));
    content.bytes.resize(used);
    return content;
}

std::expected<std::string, std::string> read_file_or_error(const std::filesystem::path& path, std::size_t limit)
{
    auto content = read_regular_file(path, limit);
    if (!content) return std::unexpected(std::move(content.error()));
    return std::move(content->bytes);
}

std::optional<std::string> read_whole_file(const std::filesystem::path& path, std::size_t limit)
{
    auto content = read_regular_file(path, limit);
    if (!content) return std::nullopt;
    return std::move(content->bytes);
}

std::expected<std::string, std::string> read_utf8_file(const std::filesystem::path& path)
{
    auto text = read_file_or_error(path);
    // The check runs on the whole content read under the default limit, and read errors pass
    // through unchanged.
    if (text && !is_valid_utf8(*text)) return std::unexpected<std::string>("o conteúdo não é texto UTF-8 válido");
    return text;
}

std::optional<FileStamp> file_stamp(const std::filesystem::path& path)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return std::nullopt;
    return stamp_of(info);
}

std::optional<FileLock> FileLock::acquire(const std::filesystem::path& path, std::chrono::milliseconds patience)
{
    // O_NOFOLLOW makes a link at the name fail to open, and O_NONBLOCK keeps a FIFO from holding
    // the open.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0644);
    if (fd < 0) return std::nullopt;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return std::nullopt;
    }
    // Polled rather than waited for, so a holder that never lets go cannot
    // hold the caller for ever.
    const auto deadline = std::chrono::steady_clock::now() + patience;
    // With patience 0 the deadline is already reached, so one failed try ends it; otherwise tries
    // repeat every 2 ms. EINTR counts as busy and is retried too.
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if ((errno != EWOULDBLOCK && errno != EINTR) || std::chrono::steady_clock::now() >= deadline) {
            ::close(fd);
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return FileLock(fd);
}

FileLock::FileLock(FileLock&& other) noexcept : descriptor_(other.descriptor_) { other.descriptor_ = -1; }

FileLock::~FileLock()
{
    if (descriptor_ >= 0) ::close(descriptor_);
}

std::optional<AppendFile> AppendFile::open(const std::filesystem::path& path)
{
    // Without O_NONBLOCK a FIFO would hold the start-up until a reader came.
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0644);
    if (fd < 0) return std::nullopt;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return std::nullopt;
    }
    // Back to ordinary writes, which a regular file never makes wait anyway.
    ::fcntl(fd, F_SETFL, O_APPEND);
    return AppendFile(fd);
}

AppendFile::AppendFile(AppendFile&& other) noexcept : descriptor_(other.descriptor_) { other.descriptor_ = -1; }

AppendFile& AppendFile::operator=(AppendFile&& other) noexcept
{
    if (this != &other) {
        if (descriptor_ >= 0) ::close(descriptor_);
        descriptor_ = other.descriptor_;
        other.descriptor_ = -1;
    }
    return *this;
}

AppendFile::~AppendFile()
{
    if (descriptor_ >= 0) ::close(descriptor_);
}

bool AppendFile::write_all(std::string_view bytes) { return platform::write_all(descriptor_, bytes) == 0; }

}  // namespace kestrove::platform

// Reading whole files that anyone may have replaced by something hostile, and
// a file opened for appending: every write lands at the current end, other
// processes may open, write and delete it meanwhile.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kestrove::platform {

// Like a text body: a file larger than this is not read.
inline constexpr std::size_t largest_read_file = std::size_t{16} << 20;

// The reason given for a file past `limit`.
std::string file_too_large_text(std::size_t limit = largest_read_file);

// Which file, in which state: a file whose stamp has not changed has not
// been written (the change time cannot be set back by its owner).
struct FileStamp {
    std::uint64_t volume = 0;
    std::uint64_t index = 0;
    std::uint64_t size = 0;
    std::int64_t modified_ns = 0;
    std::int64_t changed_ns = 0;
    friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

struct FileContent {
    std::string bytes;
    FileStamp stamp;
    // The change time was already in the past when the file was opened, so
    // any later write gives it another stamp.
    bool settled = false;
};

// The whole content of a regular file of at most `limit` bytes, or why it
// cannot be read: the system's text, or a Portuguese one for anything but a
// regular file and for a file past the limit. Opening never blocks (a FIFO
// is refused, not waited on) and nothing is read beyond the limit.
[[nodiscard]] std::expected<FileContent, std::string> read_regular_file(const std::filesystem::path& path,
                                                                        std::size_t limit = largest_read_file);

// The content alone, or the reason.
[[nodiscard]] std::expected<std::string, std::string> read_file_or_error(const std::filesystem::path& path,
                                                                         std::size_t limit = largest_read_file);

// The content alone; nothing when it cannot be read.
std::optional<std::string> read_whole_file(const std::filesystem::path& path, std::size_t limit = largest_read_file);

// The whole regular file (at most 16 MiB) as UTF-8 text, or why it cannot
// be read: read_file_or_error's reasons, or "o conteúdo não é texto UTF-8
// válido".
[[nodiscard]] std::expected<std::string, std::string> read_utf8_file(const std::filesystem::path& path);

// The stamp of what the path names (links followed); nothing when it is missing.
std::optional<FileStamp> file_stamp(const std::filesystem::path& path);

// An exclusive lock between processes, held on a file for as long as this
// object lives (flock: the system drops it when the process dies).
class FileLock {
public:
    // Creates the file when missing; only a regular file is used. Waits at
    // most `patience` for another holder; nothing when the lock cannot be had.
    static std::optional<FileLock> acquire(const std::filesystem::path& path, std::chrono::milliseconds patience);

    FileLock(FileLock&& other) noexcept;
    FileLock& operator=(FileLock&&) = delete;
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    ~FileLock();

private:
    explicit FileLock(int descriptor) : descriptor_(descriptor) {}
    int descriptor_ = -1;
};

class AppendFile {
public:
    // Only a regular file is opened (created when missing): a FIFO, a device
    // or a folder at the name leaves the log off instead of blocking or
    // writing into something else.
    static std::optional<AppendFile> open(const std::filesystem::path& path);

    AppendFile(AppendFile&& other) noexcept;
    AppendFile& operator=(AppendFile&& other) noexcept;
    AppendFile(const AppendFile&) = delete;
    AppendFile& operator=(const AppendFile&) = delete;
    ~AppendFile();

    // Writes every byte, going on after partial writes; false on failure.
    bool write_all(std::string_view bytes);

private:
    explicit AppendFile(int descriptor) : descriptor_(descriptor) {}
    int descriptor_ = -1;
};

}  // namespace kestrove::platform

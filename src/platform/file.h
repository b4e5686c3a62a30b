// A file opened for appending: every write lands at the current end, other
// processes may open, write and delete it meanwhile.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kestrove::platform {

// The whole content of a regular file; nothing when it cannot be read
// (missing, a folder, no permission, a read error). Never throws.
std::optional<std::string> read_whole_file(const std::filesystem::path& path);

class AppendFile {
public:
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

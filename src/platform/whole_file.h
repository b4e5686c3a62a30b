// Small files written whole: created or truncated, every byte written, with
// the one loop that goes on after partial writes.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace kestrove::platform {

struct WholeFile {
    unsigned mode = 0644;  // of a file it creates, before the umask
    // Whatever stands at the name is removed first and the file made anew,
    // so nothing is ever written through a link or into another's file.
    bool fresh = false;
};

// The error is the errno of the step that failed.
[[nodiscard]] std::expected<void, int> write_whole_file_errno(const std::filesystem::path& path, std::string_view bytes,
                                                              const WholeFile& how = {});

// The error is the system's text.
[[nodiscard]] std::expected<void, std::string> write_whole_file(const std::filesystem::path& path,
                                                                std::string_view bytes,
                                                                const WholeFile& how = {});

// Writes every byte to the descriptor, going on after partial and
// interrupted writes; 0, or the errno of the write that failed.
int write_all(int fd, std::string_view bytes);

}  // namespace kestrove::platform

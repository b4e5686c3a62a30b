// A folder opened once, below which names are resolved part by part without
// following links: whatever is written through it stays inside it.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/temp_file.h"

namespace kestrove::platform {

class ContainedFile;

class ContainedFolder {
public:
    // Opens the folder itself; links on the way to it are the user's own and are followed.
    [[nodiscard]] static std::expected<ContainedFolder, std::string> open(const std::filesystem::path& dir);

    // Opens the sub-folder named by `parts`, creating the missing ones; a part
    // that is a link (or anything but a folder) is an error. Errors are the system's text.
    [[nodiscard]] std::expected<ContainedFolder, std::string> subfolder(std::span<const std::string> parts) const;

    // A new file in this folder (unnamed, or hidden under a temporary name)
    // that becomes `name` only when committed.
    [[nodiscard]] std::expected<ContainedFile, std::string> create_file() const;

    // Removes what writers that are gone left behind in this folder.
    void remove_leftovers() const;

private:
    explicit ContainedFolder(std::shared_ptr<const int> descriptor) : descriptor_(std::move(descriptor)) {}
    std::shared_ptr<const int> descriptor_;
};

// The bytes of a file not yet in place: commit puts it at the name (a link or
// file there is replaced, never written through); otherwise it is removed
// when it goes.
class ContainedFile {
public:
    [[nodiscard]] std::expected<void, std::string> write(std::span<const std::uint8_t> bytes)
    {
        return file_.write(bytes);
    }
    [[nodiscard]] std::expected<void, std::string> commit(const std::string& name) { return file_.place(name); }

private:
    friend class ContainedFolder;
    explicit ContainedFile(TempFile file) : file_(std::move(file)) {}
    TempFile file_;
};

}  // namespace kestrove::platform

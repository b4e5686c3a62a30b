// A file written whole before it takes its name, so that a crash never leaves
// a half-written file in place nor a temporary one that stays for good.
//
// Where the file system allows it the file has no name at all while it is
// written (O_TMPFILE): a crash then leaves nothing. Elsewhere it is written
// under a hidden temporary name. Either way the writer holds a lock on it
// for as long as it lives, so remove_temp_leftovers can tell what a crashed
// writer left from what another process is writing at that moment.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace kestrove::platform {

// Owns a descriptor that files and sub-folders opened through it share.
std::shared_ptr<const int> share_descriptor(int fd);

// The folder opened for writing into it; the error is the system's text.
[[nodiscard]] std::expected<std::shared_ptr<const int>, std::string> open_folder(const std::filesystem::path& dir);

// Unnamed while written where the file system allows it, or always under a
// temporary name, as on a file system without unnamed files.
enum class TempNaming { unnamed_where_possible, always_named };

class TempFile {
public:
    // A new file in the folder whose descriptor is shared here; `mode` as for open().
    [[nodiscard]] static std::expected<TempFile, std::string> create(
        std::shared_ptr<const int> folder, unsigned mode, TempNaming naming = TempNaming::unnamed_where_possible);

    TempFile(TempFile&& other) noexcept;
    TempFile& operator=(TempFile&&) = delete;
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    // An uncommitted file goes: unnamed it simply vanishes, named it is removed.
    ~TempFile();

    // Errors are the system's text.
    [[nodiscard]] std::expected<void, std::string> write(std::span<const std::uint8_t> bytes);
    [[nodiscard]] std::expected<void, std::string> sync();

    // Puts the whole file at `name` in one step: a reader sees the old file
    // or the new one, never neither.
    [[nodiscard]] std::expected<void, std::string> replace(const std::string& name);

    // Removes what stands at `name` (a link or a file, never written
    // through), then puts the file there.
    [[nodiscard]] std::expected<void, std::string> place(const std::string& name);

private:
    TempFile(std::shared_ptr<const int> folder, int descriptor, std::string name)
        : folder_(std::move(folder)), descriptor_(descriptor), name_(std::move(name))
    {
    }
    [[nodiscard]] std::expected<void, std::string> close_file();
    [[nodiscard]] std::expected<void, std::string> give_name();
    [[nodiscard]] std::expected<void, std::string> rename_to(const std::string& name);
    void discard();

    std::shared_ptr<const int> folder_;
    int descriptor_ = -1;
    std::string name_;  // empty while the file has no name
};

// Removes the temporary files that writers which are gone left in the folder,
// and only those: a file some process is still writing is left alone.
void remove_temp_leftovers(const std::filesystem::path& folder);
void remove_temp_leftovers(const std::shared_ptr<const int>& folder);

}  // namespace kestrove::platform

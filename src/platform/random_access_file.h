// A file opened for reading at any offset, shared by readers on one thread.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>

namespace kestrove::platform {

class RandomAccessFile {
public:
    // The error is the system's text.
    [[nodiscard]] static std::expected<RandomAccessFile, std::string> open(const std::filesystem::path& path);

    RandomAccessFile(RandomAccessFile&& other) noexcept;
    RandomAccessFile& operator=(RandomAccessFile&& other) noexcept;
    RandomAccessFile(const RandomAccessFile&) = delete;
    RandomAccessFile& operator=(const RandomAccessFile&) = delete;
    ~RandomAccessFile();

    std::uint64_t size() const { return size_; }

    // Fills `out` from `offset`; a file that ends first is an error too.
    [[nodiscard]] std::expected<void, std::string> read_at(std::uint64_t offset, std::span<std::uint8_t> out) const;

private:
    RandomAccessFile(int descriptor, std::uint64_t size) : descriptor_(descriptor), size_(size) {}
    int descriptor_ = -1;
    std::uint64_t size_ = 0;
};

}  // namespace kestrove::platform

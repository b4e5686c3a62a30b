// The two ends every decompressor works between: the entry's compressed
// bytes pulled from the archive, and the checked output that counts,
// checksums and caps what comes out.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "installer/zip/zip_archive.h"

namespace kestrove::zip {

class CompressedInput {
public:
    CompressedInput(const ByteSource& source, std::uint64_t offset, std::uint64_t length);

    // The next chunk; empty once every byte was handed out.
    [[nodiscard]] std::expected<std::span<const std::uint8_t>, std::string> next();
    // Fills `out` exactly, across chunks; false when the data ends first.
    [[nodiscard]] std::expected<bool, std::string> take(std::span<std::uint8_t> out);

private:
    const ByteSource& source_;
    std::uint64_t offset_;
    std::uint64_t remaining_;
    std::span<const std::uint8_t> pending_;
};

// Text put() returns when the sink refused the bytes; the sink knows why.
inline constexpr std::string_view sink_refused = "output refused";

class CheckedOutput {
public:
    CheckedOutput(Sink& sink, std::uint64_t declared_size) : sink_(sink), declared_size_(declared_size) {}

    [[nodiscard]] std::expected<void, std::string> put(std::span<const std::uint8_t> bytes);

    std::uint64_t declared_size() const { return declared_size_; }
    std::uint64_t written() const { return written_; }
    std::uint32_t crc32() const { return crc_; }

private:
    Sink& sink_;
    std::uint64_t declared_size_;
    std::uint64_t written_ = 0;
    std::uint32_t crc_ = 0;
};

// Size of the buffers the decompressors fill before handing bytes on.
inline constexpr std::size_t chunk_size = 256 * 1024;

// This thread's reusable buffer for compressed input or for decompressed
// output, at least `size` bytes: fresh buffers per entry cost more in page
// faults and zeroing than decompressing a small entry does.
enum class Scratch { input, output };
std::span<std::uint8_t> scratch_buffer(Scratch which, std::size_t size);

// Runs the entry's decompressor to the end of its stream.
[[nodiscard]] std::expected<void, std::string> decompress(const Entry& entry, CompressedInput& input,
                                                          CheckedOutput& output);

bool method_supported(std::uint16_t method);

// Our own inflater for Deflate64 (enhanced deflate: 64 KiB window, longer matches).
[[nodiscard]] std::expected<void, std::string> inflate64(CompressedInput& input, CheckedOutput& output);

}  // namespace kestrove::zip

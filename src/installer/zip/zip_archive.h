// A ZIP archive reader over the codec libraries: the end record (also
// ZIP64), the central directory, local headers and every entry form the
// launcher meets (stored, Deflate, Deflate64, bzip2, LZMA, xz, Zstandard).
// An entry never yields more than its declared size, and its CRC-32 is
// checked before the reader reports success.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/random_access_file.h"

namespace kestrove::zip {

// Where the archive's bytes come from: a file, or memory in tests and fuzzing.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual std::uint64_t size() const = 0;
    // Fills `out` from `offset`; the error is the system's text.
    [[nodiscard]] virtual std::expected<void, std::string> read_at(std::uint64_t offset,
                                                                   std::span<std::uint8_t> out) const = 0;
};

std::shared_ptr<const ByteSource> memory_source(std::vector<std::uint8_t> bytes);
std::shared_ptr<const ByteSource> file_source(platform::RandomAccessFile file);

// Takes an entry's bytes in order. Returning false stops the read; the sink
// keeps its own reason.
class Sink {
public:
    virtual ~Sink() = default;
    virtual bool write(std::span<const std::uint8_t> bytes) = 0;
};

enum Method : std::uint16_t {
    stored = 0,
    deflate = 8,
    deflate64 = 9,
    bzip2 = 12,
    lzma = 14,
    zstandard = 93,
    xz = 95,
};

struct Entry {
    std::string name;  // UTF-8 (from CP437 unless flagged as UTF-8), separators as stored
    std::uint16_t flags = 0;
    std::uint16_t method = 0;
    std::uint32_t crc32 = 0;
    std::uint64_t compressed_size = 0;
    std::uint64_t uncompressed_size = 0;
    std::uint64_t header_offset = 0;
    // Where the next local header or the central directory begins: the
    // entry's data must end before it.
    std::uint64_t room_end = 0;

    bool encrypted() const { return (flags & 0x0001) != 0; }
};

class EntryReader;

class Archive {
public:
    // Reads the end record and the central directory. Errors are the
    // reader's descriptions ("invalid Zip archive: ...", "i/o error: ...").
    [[nodiscard]] static std::expected<Archive, std::string> open(std::shared_ptr<const ByteSource> source);

    const std::vector<Entry>& entries() const { return entries_; }

    // Checks the entry's local header, that it is not encrypted and that its
    // method is known.
    [[nodiscard]] std::expected<EntryReader, std::string> open_entry(std::size_t index) const;

private:
    Archive(std::shared_ptr<const ByteSource> source, std::vector<Entry> entries)
        : source_(std::move(source)), entries_(std::move(entries))
    {
    }
    std::shared_ptr<const ByteSource> source_;
    std::vector<Entry> entries_;
};

class EntryReader {
public:
    const Entry& entry() const { return entry_; }

    // Decompresses the whole entry into the sink, never more than its
    // declared size, and fails with "Invalid checksum" when its CRC-32 differs.
    [[nodiscard]] std::expected<void, std::string> read_to(Sink& sink) const;

    // The same into memory; `limit` caps what is accepted whatever the entry declares.
    [[nodiscard]] std::expected<std::vector<std::uint8_t>, std::string> read_all(std::uint64_t limit = UINT64_MAX) const;

private:
    friend class Archive;
    EntryReader(std::shared_ptr<const ByteSource> source, Entry entry, std::uint64_t data_offset)
        : source_(std::move(source)), entry_(std::move(entry)), data_offset_(data_offset)
    {
    }
    std::shared_ptr<const ByteSource> source_;
    Entry entry_;
    std::uint64_t data_offset_ = 0;
};

}  // namespace kestrove::zip

/*
 * Opens a ZIP archive held in memory or in a file and gives readers for its entries. Archive::open
 * finds the end record in the file's last 65557 bytes, follows a ZIP64 locator just before it, and
 * works out one shift for bytes put in front of the archive; read_directory then turns the central
 * directory into entries, adding that shift to each header offset and giving each entry the room
 * up to the next header. open_entry checks the local header against that room and refuses
 * encrypted or unsupported entries. EntryReader::read_to decompresses into a sink and compares the
 * size and CRC-32 the directory states.
 */
#include "installer/zip/zip_archive.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "installer/zip/zip_errors.h"
#include "installer/zip/zip_names.h"
#include "installer/zip/zip_stream.h"

namespace kestrove::zip {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Compared against le32 of a record's first four bytes.
constexpr std::uint32_t local_header_signature = 0x04034b50;
constexpr std::uint32_t central_header_signature = 0x02014b50;
constexpr std::uint32_t end_signature = 0x06054b50;
constexpr std::uint32_t zip64_end_signature = 0x06064b50;
constexpr std::uint32_t zip64_locator_signature = 0x07064b50;

// Fixed parts of each record; name, extra and comment fields of stated lengths follow them.
constexpr std::size_t end_record_size = 22;
constexpr std::size_t zip64_locator_size = 20;
constexpr std::size_t zip64_end_size = 56;
constexpr std::size_t central_header_size = 46;
constexpr std::size_t local_header_size = 30;
// The comment length is a 16-bit field, so the end record starts within the file's last 22 + 65535
// bytes.
constexpr std::size_t max_comment_size = 0xFFFF;

// General-purpose flag bit 11: the entry name is UTF-8.
constexpr std::uint16_t utf8_flag = 0x0800;

// Little-endian reads from raw pointers; callers must have made sure the bytes exist.
std::uint16_t le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
std::uint32_t le32(const std::uint8_t* p) { return le16(p) | (static_cast<std::uint32_t>(le16(p + 2)) << 16); }
std::uint64_t le64(const std::uint8_t* p) { return le32(p) | (static_cast<std::uint64_t>(le32(p + 4)) << 32); }

// An archive held in memory; reads copy out of the owned vector.
class MemorySource final : public ByteSource {
public:
    explicit MemorySource(Bytes bytes) : bytes_(std::move(bytes)) {}
    std::uint64_t size() const override { return bytes_.size(); }
    // Checks bounds without overflow: offset first, then the request against what lies after it.
    // Example: 10 bytes held, offset 8, 3 wanted: 3 > 2, refused.
    std::expected<void, std::string> read_at(std::uint64_t offset, std::span<std::uint8_t> out) const override
    {
        if (offset > bytes_.size() || out.size() > bytes_.size() - offset)
            return std::unexpected(std::string("unexpected end of file"));
        // An empty span may carry a null pointer, which memcpy must not get even for zero bytes.
        if (out.empty()) return {};
        std::memcpy(out.data(), bytes_.data() + offset, out.size());
        return {};
    }

private:
    Bytes bytes_;
};

class FileSource final : public ByteSource {
public:
    explicit FileSource(platform::RandomAccessFile file) : file_(std::move(file)) {}
    std::uint64_t size() const override { return file_.size(); }
    std::expected<void, std::string> read_at(std::uint64_t offset, std::span<std::uint8_t> out) const override
    {
        return file_.read_at(offset, out);
    }

private:
    platform::RandomAccessFile file_;
};

// Allocates the full size before reading, so callers must bound size; read errors are wrapped by
// io_error.
[[nodiscard]] std::expected<Bytes, std::string> read_bytes(const ByteSource& source, std::uint64_t offset,
                                                           std::size_t size)
{
    Bytes bytes(size);
    if (auto read = source.read_at(offset, bytes); !read) return std::unexpected(io_error(read.error()));
    return bytes;
}

// What the end records say about the central directory.
struct Directory {
    // Offset, size and count as stated, widened to 64 bits; offset gets the shift at the end of
    // find_directory.
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
    std::uint64_t entries = 0;
    std::uint64_t data_end = 0;  // the first byte after the directory that is no longer its own
    std::uint64_t shift = 0;     // added to every offset the archive states
    bool zip64 = false;          // the sizes and the count come from a ZIP64 end record
};

// A failed read counts as no directory there.
bool starts_directory(const ByteSource& source, std::uint64_t offset)
{
    auto bytes = read_bytes(source, offset, 4);
    return bytes && le32(bytes->data()) == central_header_signature;
}

// Files shorter than one end record are refused at once. After the end record is found, ZIP64
// fields replace its own if a locator sits just before it; the directory is then checked to lie
// between its offset and data_end, and shift is set.
[[nodiscard]] std::expected<Directory, std::string> find_directory(const ByteSource& source)
{
    const std::uint64_t file_size = source.size();
    if (file_size < end_record_size) return std::unexpected(invalid_archive("not a ZIP archive (file too short)"));
    const std::size_t tail_size =
        static_cast<std::size_t>(std::min<std::uint64_t>(file_size, end_record_size + max_comment_size));
    const std::uint64_t tail_offset = file_size - tail_size;
    auto tail = read_bytes(source, tail_offset, tail_size);
    if (!tail) return std::unexpected(tail.error());

    // A comment may hold the record's signature itself: the record whose
    // comment ends exactly at the end of the file wins. Bytes appended
    // after an archive leave none that does; then the last record whose
    // comment fits in what follows it.
    std::optional<std::size_t> found;
    // Scans backwards from the last place a whole record fits; `pos-- > 0` tests before
    // decrementing, so pos 0 is still tried. Example: a 100-byte file gives positions 78 down to
    // 0.
    for (std::size_t pos = tail_size - end_record_size + 1; pos-- > 0;) {
        const std::uint8_t* p = tail->data() + pos;
        if (le32(p) != end_signature) continue;
        const std::size_t comment_end = pos + end_record_size + le16(p + 20);
        // A comment length running past the file marks a false match.
        if (comment_end > tail_size) continue;
        if (comment_end == tail_size) {
            found = pos;
            break;
        }
        // The highest such record is kept as the fallback; an exact match ends the scan.
        if (!found) found = pos;
    }
    if (!found) return std::unexpected(invalid_archive("not a ZIP archive (no end of central directory record)"));

    const std::uint8_t* end = tail->data() + *found;
    const std::uint64_t end_offset = tail_offset + *found;
    // Offset at 16, size at 12, total entry count at 10; until a ZIP64 record says otherwise,
    // directory data ends where the end record begins.
    Directory directory{le32(end + 16), le32(end + 12), le16(end + 10), end_offset};
    std::uint32_t disk = le16(end + 4);
    std::uint32_t directory_disk = le16(end + 6);
    std::uint64_t disk_entries = le16(end + 8);

    // The ZIP64 locator, when present, is the 20 bytes just before the end record.
    if (end_offset >= zip64_locator_size) {
        auto locator = read_bytes(source, end_offset - zip64_locator_size, zip64_locator_size);
        if (!locator) return std::unexpected(locator.error());
        if (le32(locator->data()) == zip64_locator_signature) {
            std::uint64_t record_offset = le64(locator->data() + 8);
            // The locator's total disk count: 0 or 1 means a single archive.
            if (le32(locator->data() + 16) > 1)
                return std::unexpected(invalid_archive("archive split over several disks"));
            // The stated record must fit wholly before the locator; subtracting in this order
            // keeps unsigned values from wrapping. Example: a locator at 1000 needs the record to
            // start at 944 or earlier.
            const bool stated_inside = record_offset <= end_offset - zip64_locator_size &&
                                       end_offset - zip64_locator_size - record_offset >= zip64_end_size;
            // Stays empty when the stated place is impossible; the check below refuses that unless
            // the adjacent place holds a record.
            std::expected<Bytes, std::string> record = Bytes{};
            if (stated_inside) record = read_bytes(source, record_offset, zip64_end_size);
            if (!record) return std::unexpected(record.error());
            // Bytes put in front of the archive move the record away from
            // where the locator says; it then lies just before the locator.
            if ((!stated_inside || le32(record->data()) != zip64_end_signature) &&
                end_offset - zip64_locator_size >= zip64_end_size) {
                // Example: end record at 1076, locator at 1056, record tried at 1000.
                const std::uint64_t adjacent = end_offset - zip64_locator_size - zip64_end_size;
                auto moved = read_bytes(source, adjacent, zip64_end_size);
                if (!moved) return std::unexpected(moved.error());
                if (le32(moved->data()) == zip64_end_signature) {
                    record = std::move(moved);
                    record_offset = adjacent;
                }
            }
            if (record->empty()) return std::unexpected(invalid_archive("ZIP64 end record outside the archive"));
            const std::uint8_t* r = record->data();
            if (le32(r) != zip64_end_signature) return std::unexpected(invalid_archive("bad ZIP64 end record"));
            disk = le32(r + 16);
            directory_disk = le32(r + 20);
            disk_entries = le64(r + 24);
            // Offset at 48, size at 40, total entries at 32; data then ends where this record
            // begins, and shift is worked out below.
            directory = {le64(r + 48), le64(r + 40), le64(r + 32), record_offset, 0, true};
        }
    }

    // Only single-disk archives: both disk numbers 0, and the entries on this disk equal to the
    // total.
    if (disk != 0 || directory_disk != 0 || disk_entries != directory.entries)
        return std::unexpected(invalid_archive("archive split over several disks"));
    // Written so nothing wraps: the directory must lie within offset to data_end.
    if (directory.offset > directory.data_end || directory.data_end - directory.offset < directory.size)
        return std::unexpected(invalid_archive("central directory outside the archive"));
    // Each header takes at least 46 bytes, which also bounds the reserve in read_directory.
    // Example: a 460-byte directory holds at most 10 entries.
    if (directory.entries > directory.size / central_header_size)
        return std::unexpected(invalid_archive("central directory too small for its entries"));

    // Bytes put in front of an archive (a self-extracting stub) without
    // its offsets adjusted: the directory then ends where its end record
    // begins, and every offset is off by the same amount. Where the stated
    // place holds the directory and the moved one does not (bytes between
    // the directory and its end record), the offsets are right.
    directory.shift = directory.data_end - directory.size - directory.offset;
    // The checks above keep the subtraction from wrapping. Example: data ending at 1000, size 200
    // and stated offset 700 give shift 100; if no header starts at 800 but one starts at 700,
    // shift goes back to 0.
    if (directory.shift != 0 && directory.size != 0 &&
        !starts_directory(source, directory.offset + directory.shift) && starts_directory(source, directory.offset))
        directory.shift = 0;
    // From here offset is where the directory really is; read_directory adds the same shift to
    // each entry.
    directory.offset += directory.shift;
    return directory;
}

// Writers without ZIP64 records (jszip among them) keep only the low 16 bits
// of a count past 65,535, with a size and an offset that hold every header:
// what fills the directory is read, as zipfile, unzip, 7-Zip and bsdtar read
// it. Any other difference would drop entries or invent them.
bool count_matches(const Directory& directory, std::uint64_t headers)
{
    // Example: 70000 headers with a stated count of 4464 differ by 65536 and pass; a count from a
    // ZIP64 record must match exactly.
    if (headers == directory.entries) return true;
    return !directory.zip64 && headers > directory.entries && (headers - directory.entries) % 0x10000 == 0;
}

// Sizes and offset that did not fit in 32 bits come from the ZIP64 extra field.
[[nodiscard]] std::expected<void, std::string> apply_zip64_extra(Entry& entry, std::span<const std::uint8_t> extra,
                                                                 bool need_uncompressed, bool need_compressed,
                                                                 bool need_offset)
{
    // Walks the id/size fields; a field longer than what is left ends the walk as if no ZIP64
    // field came.
    while (extra.size() >= 4) {
        const std::uint16_t id = le16(extra.data());
        const std::uint16_t size = le16(extra.data() + 2);
        if (size > extra.size() - 4) break;
        // Only the first field with id 1 counts. It holds just the values flagged as needed, in
        // the order uncompressed size, compressed size, offset: with only the offset flagged, its
        // first 8 bytes are the offset.
        if (id == 0x0001) {
            std::span<const std::uint8_t> field = extra.subspan(4, size);
            auto take = [&](std::uint64_t& value) {
                if (field.size() < 8) return false;
                value = le64(field.data());
                field = field.subspan(8);
                return true;
            };
            if ((need_uncompressed && !take(entry.uncompressed_size)) ||
                (need_compressed && !take(entry.compressed_size)) || (need_offset && !take(entry.header_offset)))
                return std::unexpected(invalid_archive("ZIP64 extra field too short"));
            return {};
        }
        extra = extra.subspan(4 + size);
    }
    // A value marked all ones with no ZIP64 field to supply it is refused.
    if (need_uncompressed || need_compressed || need_offset)
        return std::unexpected(invalid_archive("ZIP64 extra field missing"));
    return {};
}

[[nodiscard]] std::expected<std::vector<Entry>, std::string> read_directory(const ByteSource& source,
                                                                            const Directory& directory)
{
    // The whole directory is read into one buffer; find_directory checked its size against the
    // file.
    auto bytes = read_bytes(source, directory.offset, static_cast<std::size_t>(directory.size));
    if (!bytes) return std::unexpected(bytes.error());

    std::vector<Entry> entries;
    entries.reserve(static_cast<std::size_t>(directory.entries));
    std::span<const std::uint8_t> rest(*bytes);
    // Records are read until the stated size is used up, and the count is checked only afterwards,
    // so bytes that do not form whole records fail here.
    while (!rest.empty()) {
        if (rest.size() < central_header_size || le32(rest.data()) != central_header_signature)
            return std::unexpected(invalid_archive("bad central directory entry"));
        const std::uint8_t* h = rest.data();
        const std::size_t name_size = le16(h + 28);
        const std::size_t extra_size = le16(h + 30);
        const std::size_t comment_size = le16(h + 32);
        // At most 46 + 3 × 65535, far from overflowing size_t.
        const std::size_t record_size = central_header_size + name_size + extra_size + comment_size;
        if (record_size > rest.size()) return std::unexpected(invalid_archive("central directory entry cut short"));

        Entry entry;
        entry.flags = le16(h + 8);
        entry.method = le16(h + 10);
        entry.crc32 = le32(h + 16);
        entry.compressed_size = le32(h + 20);
        entry.uncompressed_size = le32(h + 24);
        entry.header_offset = le32(h + 42);
        entry.name = decode_entry_name(rest.subspan(central_header_size, name_size), (entry.flags & utf8_flag) != 0);
        // The disk-start field may be 0 or all ones; any other value is refused, and no ZIP64
        // value for it is read.
        if (le16(h + 34) != 0 && le16(h + 34) != 0xFFFF)
            return std::unexpected(invalid_archive("archive split over several disks"));
        // Each 32-bit field of all ones asks apply_zip64_extra for its 64-bit value.
        auto zip64 = apply_zip64_extra(entry, rest.subspan(central_header_size + name_size, extra_size),
                                       entry.uncompressed_size == 0xFFFFFFFF, entry.compressed_size == 0xFFFFFFFF,
                                       entry.header_offset == 0xFFFFFFFF);
        if (!zip64) return std::unexpected(zip64.error());
        // An offset moved past the end is refused below, as past the directory.
        entry.header_offset =
            entry.header_offset > UINT64_MAX - directory.shift ? UINT64_MAX : entry.header_offset + directory.shift;
        entries.push_back(std::move(entry));
        rest = rest.subspan(record_size);
    }
    if (!count_matches(directory, entries.size()))
        return std::unexpected(invalid_archive("entry count differs from the central directory"));

    // Each entry's data must end before the next local header (or the
    // directory): entries that share bytes are how some ZIP bombs multiply
    // a small kernel, and no honest writer makes them.
    std::vector<std::size_t> order(entries.size());
    // Sorts entry indices by header offset so each entry's room can end at the next header.
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(),
              [&](std::size_t a, std::size_t b) { return entries[a].header_offset < entries[b].header_offset; });
    for (std::size_t k = 0; k < order.size(); ++k) {
        Entry& entry = entries[order[k]];
        // The room must hold the 30-byte local header and the compressed data; local name and
        // extra lengths are checked later in open_entry. Two entries at one offset leave 0 bytes
        // of room and are refused. Example: headers at 0 and 100 leave 70 bytes for the first
        // one's name, extra and data.
        entry.room_end = k + 1 < order.size() ? entries[order[k + 1]].header_offset : directory.offset;
        if (entry.header_offset > entry.room_end || entry.room_end - entry.header_offset < local_header_size ||
            entry.room_end - entry.header_offset - local_header_size < entry.compressed_size)
            return std::unexpected(invalid_archive("entries overlap or run past the central directory"));
    }
    return entries;
}

// Collects an entry in memory up to limit bytes; a write that would pass it returns false and
// stores nothing. data never exceeds limit_, so the subtraction cannot wrap.
class VectorSink final : public Sink {
public:
    explicit VectorSink(std::uint64_t limit) : limit_(limit) {}
    bool write(std::span<const std::uint8_t> bytes) override
    {
        if (bytes.size() > limit_ - data.size()) return false;
        data.insert(data.end(), bytes.begin(), bytes.end());
        return true;
    }
    Bytes data;

private:
    std::uint64_t limit_;
};

}  // namespace

std::shared_ptr<const ByteSource> memory_source(std::vector<std::uint8_t> bytes)
{
    return std::make_shared<MemorySource>(std::move(bytes));
}

std::shared_ptr<const ByteSource> file_source(platform::RandomAccessFile file)
{
    return std::make_shared<FileSource>(std::move(file));
}

// The directory first, then the entries; no local header is read until open_entry.
std::expected<Archive, std::string> Archive::open(std::shared_ptr<const ByteSource> source)
{
    auto directory = find_directory(*source);
    if (!directory) return std::unexpected(directory.error());
    auto entries = read_directory(*source, *directory);
    if (!entries) return std::unexpected(entries.error());
    return Archive(std::move(source), std::move(*entries));
}

// The local header's own name and extra lengths, at 26 and 28, decide where data starts and may
// differ from the central copies, so the room check runs again here; encryption is taken from
// either header's flag. Example: a header at 0 with lengths 8 and 4 puts data at 42.
std::expected<EntryReader, std::string> Archive::open_entry(std::size_t index) const
{
    if (index >= entries_.size()) return std::unexpected(invalid_archive("no entry with that index"));
    const Entry& entry = entries_[index];
    auto header = read_bytes(*source_, entry.header_offset, local_header_size);
    if (!header) return std::unexpected(header.error());
    const std::uint8_t* h = header->data();
    if (le32(h) != local_header_signature) return std::unexpected(invalid_archive("bad local file header"));
    const std::uint64_t data_offset = entry.header_offset + local_header_size + le16(h + 26) + le16(h + 28);
    if (data_offset > entry.room_end || entry.room_end - data_offset < entry.compressed_size)
        return std::unexpected(invalid_archive("entry data runs into the next entry or the central directory"));
    if (entry.encrypted() || (le16(h + 6) & 0x0001) != 0) return std::unexpected(std::string(password_required));
    if (!method_supported(entry.method)) return std::unexpected(std::string(method_not_supported));
    return EntryReader(source_, entry, data_offset);
}

// Input is limited to the compressed size and output is given the declared size; after decompress
// the written count must equal that size and the CRC-32 must match, so an entry that decompresses
// without error can still be refused.
std::expected<void, std::string> EntryReader::read_to(Sink& sink) const
{
    CompressedInput input(*source_, data_offset_, entry_.compressed_size);
    CheckedOutput output(sink, entry_.uncompressed_size);
    if (auto done = decompress(entry_, input, output); !done) return done;
    if (output.written() != entry_.uncompressed_size)
        return std::unexpected(invalid_archive("entry holds less data than its declared size"));
    if (output.crc32() != entry_.crc32) return std::unexpected(std::string(invalid_checksum));
    return {};
}

// A limit below the entry's size makes the sink refuse the write that would pass it.
std::expected<std::vector<std::uint8_t>, std::string> EntryReader::read_all(std::uint64_t limit) const
{
    VectorSink sink(limit);
    if (auto read = read_to(sink); !read) return std::unexpected(read.error());
    return std::move(sink.data);
}

}  // namespace kestrove::zip

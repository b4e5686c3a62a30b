/*
 * Finds resources in a Windows PE image, above all its version-information block, by reading the
 * bytes directly from a file or from memory rather than loading the image. PeImage does all its
 * reading through a ByteSource, so the same parsing serves FileSource's pread calls and
 * MemorySource's copies. Each read is bounds-checked by the source, so truncated input gives
 * nullopt rather than a short read. A lookup reads the DOS, file and optional headers to find the
 * resource directory and section table, then walks the type, name and language directories,
 * mapping each virtual address to a file offset within one section. query_version_value then walks
 * the block's nodes by backslash-separated keys.
 */
#include "platform/version_info.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "text/ascii.h"
#include "text/unicode.h"

namespace kestrove::platform {
namespace {

constexpr std::uint32_t rt_version = 16;
constexpr std::uint32_t vs_version_info_id = 1;
constexpr std::uint16_t max_sections = 96;  // the loader's own limit
// A version block's length is a 16-bit field.
constexpr std::uint32_t max_block = 0xFFFF;

// Where the PE bytes come from: a file read piece by piece, or memory.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual std::uint64_t size() const = 0;
    // Reads exactly `out.size()` bytes at `offset`; false when they are not all there.
    virtual bool read(std::uint64_t offset, std::span<std::byte> out) const = 0;
};

class MemorySource final : public ByteSource {
public:
    explicit MemorySource(std::span<const std::byte> bytes) : bytes_(bytes) {}
    std::uint64_t size() const override { return bytes_.size(); }
    bool read(std::uint64_t offset, std::span<std::byte> out) const override
    {
        // Written as a subtraction so that offset plus length cannot overflow: with 100 bytes,
        // offset 90 and 20 wanted, 20 > 10 fails.
        if (offset > bytes_.size() || out.size() > bytes_.size() - offset) return false;
        // An empty resource's room has no address to copy to.
        if (!out.empty()) std::memcpy(out.data(), bytes_.data() + offset, out.size());
        return true;
    }

private:
    std::span<const std::byte> bytes_;
};

class FileSource final : public ByteSource {
public:
    explicit FileSource(const std::filesystem::path& path)
    {
        // Never waits on a FIFO; anything but a regular file reads as empty.
        fd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        struct stat info {};
        // size_ stays 0 when the open or fstat fails or the file is not regular, so every read of
        // one or more bytes then fails.
        if (fd_ >= 0 && ::fstat(fd_, &info) == 0 && S_ISREG(info.st_mode)) size_ = static_cast<std::uint64_t>(info.st_size);
    }
    ~FileSource() override
    {
        if (fd_ >= 0) ::close(fd_);
    }
    FileSource(const FileSource&) = delete;
    FileSource& operator=(const FileSource&) = delete;

    std::uint64_t size() const override { return size_; }
    bool read(std::uint64_t offset, std::span<std::byte> out) const override
    {
        // The same overflow-free bound as MemorySource, checked against the size seen at
        // construction.
        if (fd_ < 0 || offset > size_ || out.size() > size_ - offset) return false;
        std::size_t done = 0;
        while (done < out.size()) {
            const ssize_t got = ::pread(fd_, out.data() + done, out.size() - done, static_cast<off_t>(offset + done));
            // An interrupted pread is retried; a zero return, such as a file that shrank since
            // fstat, fails the read instead of looping forever.
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) return false;
            done += static_cast<std::size_t>(got);
        }
        return true;
    }

private:
    int fd_ = -1;
    std::uint64_t size_ = 0;
};

// Little-endian: bytes 4D 5A give 0x5A4D. The caller must keep offset + 1 inside the span.
std::uint16_t u16_at(std::span<const std::byte> bytes, std::size_t offset)
{
    return static_cast<std::uint16_t>(std::to_integer<unsigned>(bytes[offset]) |
                                      (std::to_integer<unsigned>(bytes[offset + 1]) << 8));
}

std::uint32_t u32_at(std::span<const std::byte> bytes, std::size_t offset)
{
    // Two little-endian halves, the lower one first.
    return static_cast<std::uint32_t>(u16_at(bytes, offset)) | (static_cast<std::uint32_t>(u16_at(bytes, offset + 2)) << 16);
}

// Filled from the 40-byte section headers at offsets 12, 8, 16 and 20, in the order read_headers
// reads them.
struct Section {
    std::uint32_t virtual_address;
    std::uint32_t virtual_size;
    std::uint32_t raw_size;
    std::uint32_t raw_offset;
};

class PeImage {
public:
    explicit PeImage(const ByteSource& source) : source_(source) {}

    // The data of resource `type`/`id` in its first language, as
    // FindResourceW and LoadResource give it.
    std::optional<std::vector<std::byte>> resource(std::uint32_t type, std::uint32_t id)
    {
        // The exact id only, with no fallback to another name.
        const auto entry = data_entry(type, id, false);
        if (!entry) return std::nullopt;
        // A size the file cannot hold gets no room made for it.
        const auto at = file_offset(entry->rva, entry->size);
        // Checked before the vector is made, so a corrupt size never causes a huge allocation.
        if (!at || *at > source_.size() || entry->size > source_.size() - *at) return std::nullopt;
        std::vector<std::byte> data(entry->size);
        if (!source_.read(*at, data)) return std::nullopt;
        return data;
    }

    std::optional<std::vector<std::byte>> version_block()
    {
        const auto entry = data_entry(rt_version, vs_version_info_id, true);
        // Here a missing id 1 falls back to the type's first name. Six bytes is the smallest node
        // header.
        if (!entry || entry->size < 6) return std::nullopt;

        std::byte head[2];
        if (!read_rva(entry->rva, head)) return std::nullopt;
        const std::uint16_t block_length = u16_at(head, 0);
        // The block's own first field is its length, and it must fit both the resource entry and
        // the 16-bit limit.
        if (block_length < 6 || block_length > entry->size || block_length > max_block) return std::nullopt;
        std::vector<std::byte> block(block_length);
        if (!read_rva(entry->rva, block)) return std::nullopt;

        // The root must be the VS_VERSION_INFO node.
        const std::byte* value = nullptr;
        std::uint32_t length = 0;
        // "\\" names the root, so this only confirms that the root node parses, with its key
        // ending in a NUL inside the node.
        if (!query_version_value(block, "\\", value, length)) return std::nullopt;
        static constexpr std::u16string_view root_key = u"VS_VERSION_INFO";
        // Room for the 6-byte header plus 16 UTF-16 units of key and NUL: 6 + 32 = 38 bytes.
        if (block.size() < 6 + 2 * (root_key.size() + 1)) return std::nullopt;
        for (std::size_t i = 0; i <= root_key.size(); ++i) {
            const char16_t expected = i < root_key.size() ? root_key[i] : u'\0';
            // Compared exactly, case included, unlike the key matching in key_is.
            if (u16_at(block, 6 + 2 * i) != expected) return std::nullopt;
        }
        return block;
    }

private:
    struct Entry {
        std::uint32_t offset;  // from the start of the resource directory
        bool is_directory;
    };

    struct DataEntry {
        std::uint32_t rva;
        std::uint32_t size;
    };

    // Type, then name (with `fall_back_to_first` the type's first name when
    // none has the id), then the first language.
    std::optional<DataEntry> data_entry(std::uint32_t type, std::uint32_t id, bool fall_back_to_first)
    {
        if (!read_headers()) return std::nullopt;
        const auto types = find_entry(0, type, false);
        if (!types || !types->is_directory) return std::nullopt;
        const auto name = find_entry(types->offset, id, fall_back_to_first);
        if (!name || !name->is_directory) return std::nullopt;
        // Language id 0 is taken when present, otherwise the directory's first entry.
        const auto language = find_entry(name->offset, 0, true);
        if (!language || language->is_directory) return std::nullopt;

        std::byte entry[16];
        // A data entry's first two 32-bit fields are the data's virtual address and size.
        if (!read_rva(std::uint64_t(resource_rva_) + language->offset, entry)) return std::nullopt;
        return DataEntry{u32_at(entry, 0), u32_at(entry, 4)};
    }

    bool read_headers()
    {
        std::byte dos[64];
        if (!source_.read(0, dos) || u16_at(dos, 0) != 0x5A4D) return false;  // "MZ"
        // The DOS header's field at 0x3C gives the offset of the PE signature.
        const std::uint64_t pe = u32_at(dos, 0x3C);

        std::byte file_header[24];
        if (!source_.read(pe, file_header) || u32_at(file_header, 0) != 0x00004550) return false;  // "PE\0\0"
        const std::uint16_t section_count = u16_at(file_header, 6);
        // The section count and the optional header size sit at offsets 6 and 20 of the 24 bytes,
        // which include the 4-byte signature.
        const std::uint16_t optional_size = u16_at(file_header, 20);
        if (section_count == 0 || section_count > max_sections) return false;

        std::vector<std::byte> optional(optional_size);
        // At least two bytes are needed for the magic number read next.
        if (optional_size < 2 || !source_.read(pe + 24, optional)) return false;
        std::size_t count_at = 0;
        switch (u16_at(optional, 0)) {
        case 0x10B: count_at = 92; break;   // PE32
        case 0x20B: count_at = 108; break;  // PE32+
        default: return false;
        }
        const std::size_t directories_at = count_at + 4;
        constexpr std::size_t resource_index = 2;
        // Directories are 8 bytes each (address, size), starting after the 4-byte count, and the
        // resource directory is index 2. For PE32 that needs 96 + 24 = 120 bytes.
        if (optional.size() < directories_at + 8 * (resource_index + 1)) return false;
        if (u32_at(optional, count_at) <= resource_index) return false;
        resource_rva_ = u32_at(optional, directories_at + 8 * resource_index);
        if (resource_rva_ == 0) return false;

        // The section table starts straight after the optional header, 40 bytes per section.
        std::vector<std::byte> table(std::size_t(section_count) * 40);
        if (!source_.read(pe + 24 + optional_size, table)) return false;
        for (std::size_t i = 0; i < section_count; ++i) {
            const std::size_t at = i * 40;
            sections_.push_back({u32_at(table, at + 12), u32_at(table, at + 8), u32_at(table, at + 16), u32_at(table, at + 20)});
        }
        return true;
    }

    // Where `size` bytes at a virtual address are in the file; they must lie
    // whole in one section's file data.
    std::optional<std::uint64_t> file_offset(std::uint64_t rva, std::uint64_t size) const
    {
        for (const auto& section : sections_) {
            const std::uint64_t extent = std::max(section.virtual_size, section.raw_size);
            if (rva < section.virtual_address || rva >= std::uint64_t(section.virtual_address) + extent) continue;
            const std::uint64_t inside = rva - section.virtual_address;
            if (inside + size > section.raw_size) return std::nullopt;
            // The first section that contains the address wins, even when a later one would also
            // contain it.
            return std::uint64_t(section.raw_offset) + inside;
        }
        return std::nullopt;
    }

    bool read_rva(std::uint64_t rva, std::span<std::byte> out) const
    {
        const auto at = file_offset(rva, out.size());
        return at && source_.read(*at, out);
    }

    // In the directory at `offset`: the entry with this id, or with
    // `fall_back_to_first` the first entry when none has it.
    std::optional<Entry> find_entry(std::uint32_t offset, std::uint32_t id, bool fall_back_to_first) const
    {
        std::byte header[16];
        if (!read_rva(std::uint64_t(resource_rva_) + offset, header)) return std::nullopt;
        // Named entries come first, then id entries, so only the id entries are searched by
        // number.
        const std::size_t named = u16_at(header, 12);
        const std::size_t ids = u16_at(header, 14);
        // An empty directory fails even when fallback is requested.
        if (named + ids == 0) return std::nullopt;
        std::vector<std::byte> entries((named + ids) * 8);
        if (!read_rva(std::uint64_t(resource_rva_) + offset + 16, entries)) return std::nullopt;
        auto entry_at = [&](std::size_t index) {
            const std::uint32_t target = u32_at(entries, index * 8 + 4);
            // The high bit marks a subdirectory; the low 31 bits are its offset from the
            // directory's start.
            return Entry{target & 0x7FFFFFFF, (target & 0x80000000) != 0};
        };
        for (std::size_t i = named; i < named + ids; ++i)
            if (u32_at(entries, i * 8) == id) return entry_at(i);
        // Entry 0 may be a named entry.
        if (fall_back_to_first) return entry_at(0);
        return std::nullopt;
    }

    const ByteSource& source_;
    std::uint32_t resource_rva_ = 0;
    std::vector<Section> sections_;
};

// Rounds up to a multiple of 4: 5 becomes 8 and 8 stays 8.
std::size_t align4(std::size_t offset) { return (offset + 3) & ~std::size_t(3); }

// One node of the block: wLength, wValueLength, wType, the key, the value
// and the children, each start aligned to 4 bytes.
struct Node {
    std::size_t start = 0;
    std::size_t end = 0;
    std::size_t key_start = 0;
    std::size_t key_units = 0;
    std::size_t value_start = 0;
    std::size_t value_bytes = 0;
    bool is_text = false;
    std::size_t children_start = 0;
};

std::optional<Node> read_node(std::span<const std::byte> block, std::size_t start, std::size_t limit)
{
    if (start > limit || limit - start < 6) return std::nullopt;
    const std::size_t length = u16_at(block, start);
    // A node must fit inside its parent (limit), and a length of 6 or more guarantees that the
    // sibling walk moves forward.
    if (length < 6 || length > limit - start) return std::nullopt;
    Node node;
    node.start = start;
    node.end = start + length;
    // wType 1 marks text, whose value length counts UTF-16 units rather than bytes.
    node.is_text = u16_at(block, start + 4) == 1;
    const std::size_t value_length = u16_at(block, start + 2);
    node.key_start = start + 6;
    std::size_t at = node.key_start;
    while (true) {
        if (at + 2 > node.end) return std::nullopt;  // a key without its NUL
        if (u16_at(block, at) == 0) break;
        at += 2;
    }
    node.key_units = (at - node.key_start) / 2;
    // The value starts at the first 4-aligned offset after the key's NUL, clamped to the node's
    // end.
    node.value_start = std::min(align4(at + 2), node.end);
    // Values that claim more than their node holds are cut at its end.
    node.value_bytes = std::min(node.is_text ? value_length * 2 : value_length, node.end - node.value_start);
    // Children start after the value, aligned to 4 and clamped to the node's end; a node with no
    // room left has no children.
    node.children_start = std::min(align4(node.value_start + node.value_bytes), node.end);
    return node;
}

bool key_is(std::span<const std::byte> block, const Node& node, std::u16string_view name)
{
    // Lengths in UTF-16 units must match before any characters are compared.
    if (node.key_units != name.size()) return false;
    for (std::size_t i = 0; i < name.size(); ++i)
        if (ascii_lower(static_cast<char16_t>(u16_at(block, node.key_start + 2 * i))) != ascii_lower(name[i])) return false;
    return true;
}

std::optional<Node> find_child(std::span<const std::byte> block, const Node& parent, std::u16string_view name)
{
    std::size_t at = parent.children_start;
    while (at < parent.end) {
        const auto child = read_node(block, at, parent.end);
        // A malformed sibling ends the search rather than being skipped.
        if (!child) return std::nullopt;
        if (key_is(block, *child, name)) return child;
        // Siblings follow at the 4-aligned end of the previous node.
        at = align4(child->end);
    }
    return std::nullopt;
}

}  // namespace

bool query_version_value(std::span<const std::byte> block, std::string_view sub_block, const std::byte*& value,
                         std::uint32_t& length)
{
    auto node = read_node(block, 0, block.size());
    if (!node) return false;
    while (!sub_block.empty()) {
        const std::size_t slash = sub_block.find('\\');
        const std::string_view part = sub_block.substr(0, slash);
        sub_block = slash == std::string_view::npos ? std::string_view{} : sub_block.substr(slash + 1);
        // Empty parts from leading, doubled or trailing backslashes are skipped, so "" and "\\"
        // both give the root. "\\A\\B" looks for A, then for B inside A.
        if (part.empty()) continue;
        // Each part is turned from UTF-8 into UTF-16 and looked for only among the current node's
        // children.
        node = find_child(block, *node, utf8_to_utf16(part));
        if (!node) return false;
    }
    // The pointer is into block, so it is valid only while block's storage is.
    value = block.data() + node->value_start;
    // Text values report their length in UTF-16 units, and other values in bytes.
    length = static_cast<std::uint32_t>(node->is_text ? node->value_bytes / 2 : node->value_bytes);
    return true;
}

std::optional<std::vector<std::byte>> version_info_from_image(std::span<const std::byte> image)
{
    MemorySource source(image);
    // PeImage holds only a reference to source, which therefore lives only as long as this
    // expression.
    return PeImage(source).version_block();
}

std::optional<std::vector<std::byte>> resource_from_image(std::span<const std::byte> image, std::uint32_t type,
                                                          std::uint32_t id)
{
    MemorySource source(image);
    return PeImage(source).resource(type, id);
}

std::uint32_t file_version_info_size(const std::filesystem::path& file)
{
    FileSource source(file);
    const auto block = PeImage(source).version_block();
    // Zero means no usable block. Each call opens and parses the file anew.
    return block ? static_cast<std::uint32_t>(block->size()) : 0;
}

bool file_version_info(const std::filesystem::path& file, std::span<std::byte> block)
{
    FileSource source(file);
    const auto found = PeImage(source).version_block();
    // The caller's span must be at least as large as the block found. Any bytes beyond it are left
    // untouched.
    if (!found || found->size() > block.size()) return false;
    std::copy(found->begin(), found->end(), block.begin());
    return true;
}

}  // namespace kestrove::platform

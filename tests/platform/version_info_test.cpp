/*
 * Checks reading the version resource of PE files: file_version_info_size and file_version_info
 * copy the block out of a file, query_version_value walks a block by a backslash path, and
 * version_info_from_image and resource_from_image work on an image held in memory. Fixtures give a
 * 64-bit image, a 32-bit image and one without a version resource. Other tests patch a copy of
 * translated.exe, changing its header offsets, resource section fields, data entry size or node
 * lengths, and expect a refusal or a result cut to the data. The helpers find structures by known
 * offsets and by searching for UTF-16 key names.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

#include "platform/version_info.h"
#include "process_runner.h"
#include "temp_dir.h"
#include "text/unicode.h"

namespace kestrove::platform {
namespace {

using testing::read_file;
using testing::TempDir;
using testing::write_file;
namespace fs = std::filesystem;

// The fixture folder comes from a build-time definition.
const fs::path fixtures = KESTROVE_PE_FIXTURES;

// Mirrors the two-step Windows pattern, first the size and then a fill; a size of 0 means the file
// has no block.
std::optional<std::vector<std::byte>> block_of(const fs::path& file)
{
    const std::uint32_t size = file_version_info_size(file);
    if (size == 0) return std::nullopt;
    std::vector<std::byte> block(size);
    if (!file_version_info(file, block)) return std::nullopt;
    return block;
}

// A text value as VerQueryValueW hands it out, up to its NUL.
std::optional<std::string> text_of(std::span<const std::byte> block, std::string_view sub_block)
{
    // Filled in by query_version_value: where the value starts and how long it is.
    const std::byte* value = nullptr;
    std::uint32_t length = 0;
    if (!query_version_value(block, sub_block, value, length)) return std::nullopt;
    std::u16string units;
    // For text values the length counts UTF-16 units including the NUL, so a length of 6 for
    // "3.6.2" yields 5 units.
    for (std::uint32_t i = 0; i < length; ++i) {
        char16_t unit = 0;
        // memcpy avoids reading a char16_t from an address that may not be aligned.
        std::memcpy(&unit, value + 2 * i, 2);
        if (unit == 0) break;
        units += unit;
    }
    return utf16_to_utf8(units);
}

std::vector<std::byte> bytes_of(const std::string& text)
{
    std::vector<std::byte> out(text.size());
    // Skips memcpy for empty text.
    if (!text.empty()) std::memcpy(out.data(), text.data(), text.size());
    return out;
}

// Reads in host byte order, which matches the little-endian file fields only on little-endian
// hosts.
std::uint32_t u32(const std::string& bytes, std::size_t at)
{
    std::uint32_t value = 0;
    std::memcpy(&value, bytes.data() + at, 4);
    return value;
}

void put_u16(std::string& bytes, std::size_t at, std::uint16_t value) { std::memcpy(bytes.data() + at, &value, 2); }
void put_u32(std::string& bytes, std::size_t at, std::uint32_t value) { std::memcpy(bytes.data() + at, &value, 4); }

// Builds a little-endian UTF-16 needle, low byte first; the result is npos when the text is
// absent.
std::size_t find_utf16(const std::string& bytes, std::u16string_view text)
{
    std::string needle;
    for (char16_t unit : text) {
        needle += static_cast<char>(unit & 0xFF);
        needle += static_cast<char>(unit >> 8);
    }
    return bytes.find(needle);
}

TEST(VersionInfo, ReadsTheBlockOfAPE32PlusFile)
{
    const auto block = block_of(fixtures / "translated.exe");
    ASSERT_TRUE(block);

    const std::byte* value = nullptr;
    std::uint32_t length = 0;
    // The bare "\\" path selects the root's fixed value.
    ASSERT_TRUE(query_version_value(*block, "\\", value, length));
    ASSERT_EQ(length, 52u);  // VS_FIXEDFILEINFO
    std::uint32_t signature = 0;
    std::memcpy(&signature, value, 4);
    EXPECT_EQ(signature, 0xFEEF04BDu);

    ASSERT_TRUE(query_version_value(*block, "\\VarFileInfo\\Translation", value, length));
    ASSERT_EQ(length, 4u);  // bytes, not UTF-16 units
    // The value holds two little-endian 16-bit numbers; 0x0416 and 1200 (0x04b0) written in hex
    // give the table key "041604b0" used below.
    EXPECT_EQ(std::to_integer<int>(value[0]) | std::to_integer<int>(value[1]) << 8, 0x0416);
    EXPECT_EQ(std::to_integer<int>(value[2]) | std::to_integer<int>(value[3]) << 8, 1200);

    ASSERT_TRUE(query_version_value(*block, "\\StringFileInfo\\041604b0\\ProductVersion", value, length));
    EXPECT_EQ(length, 6u);  // UTF-16 units with the NUL
    EXPECT_EQ(text_of(*block, "\\StringFileInfo\\041604b0\\ProductVersion"), "3.6.2");
    // Both the path segments and the key are matched without regard to case.
    EXPECT_EQ(text_of(*block, "\\STRINGFILEINFO\\041604B0\\fileversion"), "3.6.2.0");
    EXPECT_EQ(text_of(*block, "\\StringFileInfo\\041604b0\\CompanyName"), "Estúdio Kestrove");
    // Leading and trailing spaces in a value are kept.
    EXPECT_EQ(text_of(*block, "\\StringFileInfo\\041604b0\\Comments"), "  com espaços  ");
    // A key that is missing, a table that is missing, and a path below a leaf value all fail.
    EXPECT_FALSE(text_of(*block, "\\StringFileInfo\\041604b0\\LegalCopyright"));
    EXPECT_FALSE(text_of(*block, "\\StringFileInfo\\040904b0\\ProductVersion"));
    EXPECT_FALSE(text_of(*block, "\\StringFileInfo\\041604b0\\ProductVersion\\Deeper"));
}

TEST(VersionInfo, ReadsTheBlockOfAPE32File)
{
    const auto block = block_of(fixtures / "win32.exe");
    ASSERT_TRUE(block);
    EXPECT_EQ(text_of(*block, "\\StringFileInfo\\040904e4\\ProductVersion"), "3.6.1 (32-bit)");
}

TEST(VersionInfo, FilesWithoutAVersionResourceGiveNothing)
{
    TempDir dir;
    write_file(dir / "text.exe", "MZ but nothing else");
    write_file(dir / "empty.exe", "");
    fs::create_directories(dir / "folder.exe");
    // A fixture without a version resource, text that is not PE, an empty file, a directory and a
    // missing path must all give size 0 and no block.
    for (const fs::path& file : {fixtures / "no_version.exe", dir / "text.exe", dir / "empty.exe", dir / "folder.exe",
                                 dir / "missing.exe"}) {
        EXPECT_EQ(file_version_info_size(file), 0u) << file;
        std::vector<std::byte> block(4096);
        EXPECT_FALSE(file_version_info(file, block)) << file;
    }
}

TEST(VersionInfo, ABufferSmallerThanTheBlockFails)
{
    const auto size = file_version_info_size(fixtures / "translated.exe");
    // A buffer one byte short is refused, not filled with a cut-down block.
    std::vector<std::byte> block(size - 1);
    EXPECT_FALSE(file_version_info(fixtures / "translated.exe", block));
}

struct Lie {
    const char* what;
    std::function<void(std::string&)> apply;
};

TEST(VersionInfo, APEFileThatLiesAboutItsSizesGivesNothing)
{
    const std::string good = read_file(fixtures / "translated.exe");
    // The 32-bit value at 0x3C is the PE header's offset; 20 bytes past it is the optional
    // header's 16-bit size, and the section table starts 24 bytes past the PE offset plus that
    // size.
    const std::size_t pe = u32(good, 0x3C);
    const std::size_t optional_size_at = pe + 20;
    const std::size_t sections_at = pe + 24 + (static_cast<unsigned char>(good[optional_size_at]) |
                                               static_cast<unsigned char>(good[optional_size_at + 1]) << 8);
    // Fields of this section entry are patched below: raw data size at +16, raw data offset at
    // +20.
    const std::size_t rsrc = good.find(".rsrc", sections_at);
    // The three 16-bit header fields of a node come just before its key, so the block's length
    // sits at block_at.
    const std::size_t block_at = find_utf16(good, u"VS_VERSION_INFO") - 6;
    ASSERT_NE(rsrc, std::string::npos);

    const Lie lies[] = {
        {"PE header offset past the end", [&](std::string& b) { put_u32(b, 0x3C, 0xFFFFFFF0); }},
        {"PE header offset inside the DOS header", [&](std::string& b) { put_u32(b, 0x3C, 2); }},
        {"65535 sections", [&](std::string& b) { put_u16(b, pe + 6, 0xFFFF); }},
        {"an optional header larger than the file", [&](std::string& b) { put_u16(b, optional_size_at, 0xFFFF); }},
        {"an optional header too small for its directories", [&](std::string& b) { put_u16(b, optional_size_at, 16); }},
        {"resource section with no file data", [&](std::string& b) { put_u32(b, rsrc + 16, 0); }},
        {"resource section data past the end", [&](std::string& b) { put_u32(b, rsrc + 20, 0xFFFFFF00); }},
        {"resource section data that wraps around", [&](std::string& b) {
             put_u32(b, rsrc + 16, 0xFFFFFFFF);
             put_u32(b, rsrc + 20, 0xFFFFFFFF);
         }},
        {"a block longer than its resource", [&](std::string& b) { put_u16(b, block_at, 0xFFFF); }},
        {"a block shorter than its own header", [&](std::string& b) { put_u16(b, block_at, 4); }},
        {"a root key without its NUL", [&](std::string& b) { put_u16(b, block_at, 20); }},
        {"a file cut inside the resource", [&](std::string& b) { b.resize(block_at + 40); }},
        {"a file cut inside the headers", [&](std::string& b) { b.resize(pe + 30); }},
    };
    TempDir dir;
    // Each lie starts from a fresh copy, and both the file entry point and the in-memory one must
    // refuse it.
    for (const auto& lie : lies) {
        std::string bytes = good;
        lie.apply(bytes);
        write_file(dir / "lying.exe", bytes);
        EXPECT_EQ(file_version_info_size(dir / "lying.exe"), 0u) << lie.what;
        EXPECT_FALSE(version_info_from_image(bytes_of(bytes))) << lie.what;
    }
}

TEST(VersionInfo, EveryTruncationIsSafe)
{
    const std::string good = read_file(fixtures / "translated.exe");
    // Steps of 7 keep the run short while still cutting at many offsets; any prefix that still
    // yields a block must yield the right value.
    for (std::size_t size = 0; size < good.size(); size += 7) {
        const auto block = version_info_from_image(bytes_of(good.substr(0, size)));
        if (block) {
            EXPECT_EQ(text_of(*block, "\\StringFileInfo\\041604b0\\ProductVersion"), "3.6.2") << size;
        }
    }
}

TEST(VersionQuery, NodesThatClaimTooMuchAreCutOrRefused)
{
    const auto good = block_of(fixtures / "translated.exe");
    ASSERT_TRUE(good);
    std::string block(reinterpret_cast<const char*>(good->data()), good->size());
    const auto query = [](const std::string& bytes, std::string_view sub_block) { return text_of(bytes_of(bytes), sub_block); };

    // A string whose value length runs past its node is cut at the node's end.
    std::string long_value = block;
    const std::size_t product = find_utf16(long_value, u"ProductVersion") - 6;
    // The value length sits 2 bytes into the node.
    put_u16(long_value, product + 2, 0xFFFF);
    EXPECT_EQ(query(long_value, "\\StringFileInfo\\041604b0\\ProductVersion"), "3.6.2");

    // A child longer than its parent ends the search.
    std::string long_child = block;
    const std::size_t table = find_utf16(long_child, u"041604b0") - 6;
    // The string table's own length, which now runs far past its parent.
    put_u16(long_child, table, 0xFFFF);
    EXPECT_FALSE(query(long_child, "\\StringFileInfo\\041604b0\\ProductVersion"));

    // A child of length 0 cannot loop.
    std::string zero_child = block;
    // A zero-length sibling placed before the wanted key must stop the walk rather than repeat the
    // same node forever.
    put_u16(zero_child, find_utf16(zero_child, u"CompanyName") - 6, 0);
    EXPECT_FALSE(query(zero_child, "\\StringFileInfo\\041604b0\\ProductVersion"));

    // Blocks too small for a node.
    EXPECT_FALSE(query(block.substr(0, 5), "\\"));
    EXPECT_FALSE(query("", "\\"));
}

// The version resource of translated.exe as the resource tree places it.
struct VersionResource {
    // A copy of the whole file, which tests patch further.
    std::string image;
    std::size_t data_at = 0;   // in the file
    std::size_t entry_at = 0;  // its data entry, in the file
    std::size_t section_end = 0;  // the end of the resource section's file data
};

VersionResource version_resource()
{
    VersionResource found{read_file(fixtures / "translated.exe")};
    const std::string& image = found.image;
    const std::size_t pe = u32(image, 0x3C);
    // Assumes ".rsrc" is found; the npos checks in the tests only guard entry_at.
    const std::size_t rsrc = image.find(".rsrc", pe);
    const std::uint32_t virtual_address = u32(image, rsrc + 12);
    const std::uint32_t raw_size = u32(image, rsrc + 16);
    const std::uint32_t raw_offset = u32(image, rsrc + 20);
    found.data_at = find_utf16(image, u"VS_VERSION_INFO") - 6;
    // A file offset becomes an RVA by adding its distance into the section's raw data to the
    // section's virtual address.
    const std::uint32_t data_rva = virtual_address + static_cast<std::uint32_t>(found.data_at - raw_offset);
    const std::string rva_bytes(reinterpret_cast<const char*>(&data_rva), 4);
    // The data entry starts with that RVA, so the first match of its 4 bytes within the section is
    // taken as the entry; the size follows at entry_at + 4.
    found.entry_at = image.find(rva_bytes, raw_offset);
    found.section_end = raw_offset + raw_size;
    return found;
}

TEST(PeResource, IsTheDataOfItsTypeAndIdWhole)
{
    const VersionResource version = version_resource();
    ASSERT_NE(version.entry_at, std::string::npos);
    const std::uint32_t size = u32(version.image, version.entry_at + 4);
    // Type 16 and id 1 are where this fixture's version block is stored.
    const auto data = resource_from_image(bytes_of(version.image), 16, 1);
    ASSERT_TRUE(data);
    EXPECT_EQ(*data, bytes_of(version.image.substr(version.data_at, size)));
    const auto block = version_info_from_image(bytes_of(version.image));
    ASSERT_TRUE(block);
    // The block is a prefix of the resource data, which may run on past it.
    EXPECT_EQ(std::vector<std::byte>(data->begin(), data->begin() + block->size()), *block);
}

TEST(PeResource, OfAnotherTypeOrIdIsNotThere)
{
    const std::string image = read_file(fixtures / "translated.exe");
    EXPECT_FALSE(resource_from_image(bytes_of(image), 16, 2));  // no fall-back to the first name
    EXPECT_FALSE(resource_from_image(bytes_of(image), 24, 1));
    EXPECT_FALSE(resource_from_image(bytes_of(image), 0, 0));
    EXPECT_FALSE(resource_from_image(bytes_of(read_file(fixtures / "no_version.exe")), 16, 1));
    EXPECT_FALSE(resource_from_image(bytes_of("MZ"), 16, 1));
    EXPECT_TRUE(resource_from_image(bytes_of(read_file(fixtures / "win32.exe")), 16, 1));
}

TEST(PeResource, WhoseDataRunsPastItsSectionOrItsFileGivesNothing)
{
    const VersionResource version = version_resource();
    ASSERT_NE(version.entry_at, std::string::npos);
    const auto with_size = [&](std::uint32_t size) {
        std::string bytes = version.image;
        put_u32(bytes, version.entry_at + 4, size);
        return resource_from_image(bytes_of(bytes), 16, 1);
    };
    // The largest size whose data still ends exactly at the section's end.
    const auto to_section_end = static_cast<std::uint32_t>(version.section_end - version.data_at);
    ASSERT_LE(version.section_end, version.image.size());
    const auto whole = with_size(to_section_end);
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->size(), to_section_end);
    EXPECT_FALSE(with_size(to_section_end + 1));
    EXPECT_FALSE(with_size(0xFFFFFFFF));
    // A zero size yields empty data, not a failure.
    const auto empty = with_size(0);
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->empty());

    // The section claims file data that the file, cut short, no longer has.
    const std::uint32_t size = u32(version.image, version.entry_at + 4);
    // Cut one byte before the end of the data, the resource is refused; cut exactly at the end, it
    // is found.
    const std::string cut = version.image.substr(0, version.data_at + size - 1);
    EXPECT_FALSE(resource_from_image(bytes_of(cut), 16, 1));
    EXPECT_TRUE(resource_from_image(bytes_of(version.image.substr(0, version.data_at + size)), 16, 1));
}

#if defined(__SANITIZE_ADDRESS__)
// Set under either GCC's or Clang's address sanitizer detection.
#define KESTROVE_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KESTROVE_ADDRESS_SANITIZER 1
#endif
#endif

TEST(PeResource, ASizeTheFileCannotHoldGetsNoRoomMade)
{
#ifdef KESTROVE_ADDRESS_SANITIZER
    GTEST_SKIP() << "the sanitizer's shadow memory does not fit under an address-space limit";
#else
    const VersionResource version = version_resource();
    ASSERT_NE(version.entry_at, std::string::npos);
    // The section and the entry both claim 3.5 GiB that a 4 KiB file does not have.
    std::string bytes = version.image;
    const std::size_t pe = u32(bytes, 0x3C);
    const std::size_t rsrc = bytes.find(".rsrc", pe);
    // The section's raw size is enlarged too, so the entry's claim fits inside the section and
    // only the file length can refute it.
    put_u32(bytes, rsrc + 16, 0xF0000000);
    put_u32(bytes, version.entry_at + 4, 0xE0000000);
    // Runs in a child so the address-space limit does not affect the test process; 3 and 4 mark
    // this lambda's own failures, distinct from the 99 expected.
    const auto result = testing::run_in_child([&] {
        // 1 GiB, soft and hard, far below the 0xE0000000 bytes the entry claims, so reserving room
        // for that claim could not succeed under the limit.
        const rlimit limit{std::size_t(1) << 30, std::size_t(1) << 30};
        if (::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(3);
        if (resource_from_image(bytes_of(bytes), 16, 1)) ::_exit(4);
    });
    EXPECT_EQ(result.exit_status, 99) << result.err;
#endif
}

}  // namespace
}  // namespace kestrove::platform

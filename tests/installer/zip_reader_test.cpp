// The ZIP reader against archives made by other tools, and damaged copies.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "installer/zip/zip_archive.h"
#include "installer/zip/zip_stream.h"
#include "platform/random_access_file.h"
#include "process_runner.h"
#include "temp_dir.h"
#include "zip_fixture.h"

namespace kestrove::zip {
namespace {

using testing::make_zip_fixture;
using testing::TempDir;

std::expected<Archive, std::string> open_file(const std::filesystem::path& path)
{
    auto file = platform::RandomAccessFile::open(path);
    if (!file) return std::unexpected("open: " + file.error());
    return Archive::open(file_source(std::move(*file)));
}

std::expected<std::string, std::string> read_entry(const Archive& archive, std::size_t index)
{
    auto reader = archive.open_entry(index);
    if (!reader) return std::unexpected(reader.error());
    auto bytes = reader->read_all();
    if (!bytes) return std::unexpected(bytes.error());
    return std::string(bytes->begin(), bytes->end());
}

// Reads in a child process of its own, so that a decoder spinning for ever
// fails the case instead of hanging the run: the read's error, or what
// happened instead.
std::string read_error_within_deadline(const EntryReader& reader)
{
    const testing::ProcessResult end = testing::run_in_child([&] {
        auto bytes = reader.read_all();
        std::fputs(bytes ? "read without error" : bytes.error().c_str(), stderr);
    });
    if (end.timed_out) return "no end within 20 s";
    if (end.end_signal != 0) return "ended by signal " + std::to_string(end.end_signal);
    return end.err;
}

TEST(ZipReader, ReadsEveryEntryFormOfOtherTools)
{
    struct Case {
        const char* kind;
        std::uint16_t method;
    };
    const Case cases[] = {
        {"stored", Method::stored},  {"deflate", Method::deflate},   {"bzip2", Method::bzip2},
        {"lzma", Method::lzma},      {"lzma_eos", Method::lzma},     {"deflate64", Method::deflate64},
        {"xz", Method::xz},          {"zstd", Method::zstandard},    {"descriptor", Method::deflate},
        {"zip64", Method::deflate},
        // Entries whose data ends exactly where the next record begins.
        {"empty_names", Method::deflate},
        // An entry of exactly two output buffers whose stream spans more
        // than one input chunk, and the same with a second stream after it.
        {"deflate_chunks", Method::deflate},  {"deflate_trailing", Method::deflate},
        {"bzip2_chunks", Method::bzip2},      {"bzip2_trailing", Method::bzip2},
        {"lzma_chunks", Method::lzma},        {"lzma_trailing", Method::lzma},
        {"xz_chunks", Method::xz},            {"xz_trailing", Method::xz},
        {"zstd_chunks", Method::zstandard},
        // A Deflate64 stream whose last code ends in its last byte, so the
        // decoder looks ahead past the end before it drops the real bits.
        {"deflate64_smallest", Method::deflate64},
        // Zstandard data of several frames, skippable and empty ones among them.
        {"zstd_frames", Method::zstandard},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        TempDir dir;
        const auto fixture = make_zip_fixture(c.kind, dir.path());
        auto archive = open_file(fixture.archive);
        ASSERT_TRUE(archive) << archive.error();
        ASSERT_EQ(archive->entries().size(), fixture.expected.size());
        EXPECT_EQ(archive->entries()[0].method, c.method);
        for (std::size_t i = 0; i < fixture.expected.size(); ++i) {
            auto content = read_entry(*archive, i);
            ASSERT_TRUE(content) << content.error();
            EXPECT_EQ(archive->entries()[i].uncompressed_size, fixture.expected[i].size());
            EXPECT_TRUE(*content == fixture.expected[i]) << "entry " << i << " differs";
        }
    }
}

// Entries whose compressed data ends on one of the reader's input chunks or
// up to 8 bytes past it: a stream's end marker or trailer then comes in two
// reads, which must not matter to any codec.
struct ChunkEnds {
    const char* kind;
    std::uint16_t method;
    std::uint16_t flags;
    std::uint64_t step;  // between the sizes: an xz stream is a whole number of 4-byte words
};

void PrintTo(const ChunkEnds& ends, std::ostream* out) { *out << ends.kind; }

class EntriesEndingByAChunk : public ::testing::TestWithParam<ChunkEnds> {};

TEST_P(EntriesEndingByAChunk, ReadAsTheirWriterReadsThem)
{
    constexpr std::uint64_t chunk = 262144;
    static_assert(chunk == chunk_size, "the fixtures' sizes are made for this chunk");
    const ChunkEnds& c = GetParam();
    TempDir dir;
    const auto fixture = make_zip_fixture(c.kind, dir.path());
    auto archive = open_file(fixture.archive);
    ASSERT_TRUE(archive) << archive.error();
    std::vector<std::uint64_t> sizes;
    for (std::uint64_t chunks = 1; chunks <= 2; ++chunks)
        for (std::uint64_t past = 0; past <= 8; past += c.step) sizes.push_back(chunks * chunk + past);
    ASSERT_EQ(archive->entries().size(), sizes.size());
    ASSERT_EQ(fixture.expected.size(), sizes.size());
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        const Entry& entry = archive->entries()[i];
        SCOPED_TRACE(entry.name);
        EXPECT_EQ(entry.compressed_size, sizes[i]);
        EXPECT_EQ(entry.method, c.method);
        EXPECT_EQ(entry.flags, c.flags);
        auto content = read_entry(*archive, i);
        if (!content)
            ADD_FAILURE() << content.error();
        else
            EXPECT_TRUE(*content == fixture.expected[i]) << "differs from what its writer reads";
    }
}

const ChunkEnds chunk_ends[] = {
    // Python's zipfile ends each LZMA stream with an end marker and sets
    // flag bit 1; 7-Zip, told not to write one, clears it.
    {"lzma_marked_boundaries", Method::lzma, 0x0002, 1},
    {"lzma_unmarked_boundaries", Method::lzma, 0, 1},
    {"bzip2_boundaries", Method::bzip2, 0, 1},
    {"xz_boundaries", Method::xz, 0, 4},
    {"zstd_boundaries", Method::zstandard, 0, 1},
    {"deflate_boundaries", Method::deflate, 0, 1},
    {"deflate64_boundaries", Method::deflate64, 0, 1},
};
INSTANTIATE_TEST_SUITE_P(ZipReader, EntriesEndingByAChunk, ::testing::ValuesIn(chunk_ends),
                         [](const auto& info) {
                             const std::string kind = info.param.kind;
                             return kind.substr(0, kind.find("_boundaries"));
                         });

TEST(ZipReader, DataDescriptorAndZip64EntriesKeepTheirDirectoryValues)
{
    TempDir dir;
    auto descriptor = open_file(make_zip_fixture("descriptor", dir / "d").archive);
    ASSERT_TRUE(descriptor) << descriptor.error();
    EXPECT_NE(descriptor->entries()[0].flags & 0x0008, 0);
    EXPECT_EQ(descriptor->entries()[0].name, "plugins/a.txt");

    auto zip64 = open_file(make_zip_fixture("zip64", dir / "z").archive);
    ASSERT_TRUE(zip64) << zip64.error();
    EXPECT_EQ(zip64->entries()[1].name, "plugins/b.bin");
    EXPECT_EQ(zip64->entries()[1].uncompressed_size, 1234u);
    EXPECT_GT(zip64->entries()[1].header_offset, 0u);
}

TEST(ZipReader, NamesAreCodePage437UnlessFlaggedUtf8)
{
    TempDir dir;
    const auto fixture = make_zip_fixture("names", dir.path());
    auto archive = open_file(fixture.archive);
    ASSERT_TRUE(archive) << archive.error();
    // Python's own cp437 table decoded the same bytes.
    EXPECT_EQ(archive->entries()[0].name, testing::read_file(dir / "name0"));
    EXPECT_EQ(archive->entries()[1].name, testing::read_file(dir / "name1"));
    EXPECT_EQ(archive->entries()[1].name, "utf8-ação-🤠");
}

TEST(ZipReader, EncryptedEntriesAndUnknownMethodsAreRefusedWhenOpened)
{
    struct Case {
        const char* kind;
        std::string_view text;
    };
    const Case cases[] = {
        {"ppmd", "unsupported Zip archive: Compression method not supported"},
        {"aes", "unsupported Zip archive: Password required to decrypt file"},
        {"zipcrypto", "unsupported Zip archive: Password required to decrypt file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        TempDir dir;
        auto archive = open_file(make_zip_fixture(c.kind, dir.path()).archive);
        ASSERT_TRUE(archive) << archive.error();
        auto reader = archive->open_entry(0);
        ASSERT_FALSE(reader);
        EXPECT_EQ(reader.error(), c.text);
    }
}

TEST(ZipReader, DamagedArchivesFailWithTheirDescription)
{
    enum class Stage { open, open_entry, read };
    struct Case {
        const char* kind;
        Stage stage;
        std::string_view text;  // the whole description, or its beginning when it ends in '('
    };
    const Case cases[] = {
        {"truncated", Stage::open, "invalid Zip archive: not a ZIP archive (no end of central directory record)"},
        {"lying_count", Stage::open, "invalid Zip archive: central directory too small for its entries"},
        {"lying_compressed", Stage::open, "invalid Zip archive: entries overlap or run past the central directory"},
        {"overlap", Stage::open, "invalid Zip archive: entries overlap or run past the central directory"},
        {"lying_offset", Stage::open_entry, "invalid Zip archive: bad local file header"},
        {"lying_size", Stage::read, "invalid Zip archive: entry holds more data than its declared size"},
        {"lying_larger_size", Stage::read, "invalid Zip archive: entry holds less data than its declared size"},
        {"lzma_lying_size", Stage::read, "invalid Zip archive: entry holds more data than its declared size"},
        {"crc", Stage::read, "Invalid checksum"},
        {"lzma_huge_dictionary", Stage::read, "invalid Zip archive: LZMA dictionary larger than the memory limit"},
        {"deflate_corrupt", Stage::read, "invalid Zip archive: corrupt Deflate data ("},
        {"deflate_cut", Stage::read, "invalid Zip archive: compressed data ends before its stream does"},
        {"bzip2_cut", Stage::read, "invalid Zip archive: compressed data ends before its stream does"},
        {"lzma_cut", Stage::read, "invalid Zip archive: compressed data ends before its stream does"},
        {"xz_cut", Stage::read, "invalid Zip archive: compressed data ends before its stream does"},
        {"zstd_cut", Stage::read, "invalid Zip archive: compressed data ends before its stream does"},
        {"bzip2_damaged", Stage::read, "invalid Zip archive: corrupt bzip2 data (code -4)"},
        {"lzma_damaged", Stage::read, "invalid Zip archive: corrupt LZMA data (code 9)"},
        {"xz_damaged", Stage::read, "invalid Zip archive: corrupt xz data (code 9)"},
        {"zstd_damaged", Stage::read, "invalid Zip archive: corrupt Zstandard data ("},
        // Zstandard data is every frame up to its end: a second copy of the
        // stream is more than the entry declares, bytes that are no frame
        // are damage, and a frame cut short is a cut.
        {"zstd_trailing", Stage::read, "invalid Zip archive: entry holds more data than its declared size"},
        {"zstd_frames_garbage", Stage::read, "invalid Zip archive: corrupt Zstandard data (Unknown frame descriptor)"},
        {"zstd_frames_short_garbage", Stage::read,
         "invalid Zip archive: corrupt Zstandard data (Unknown frame descriptor)"},
        {"zstd_frames_second_cut", Stage::read, "invalid Zip archive: compressed data ends before its stream does"},
        {"zstd_frames_skippable_cut", Stage::read, "invalid Zip archive: compressed data ends before its stream does"},
        // Behind a stub, a directory that is not one is still refused.
        {"stub_damaged_100", Stage::open, "invalid Zip archive: bad central directory entry"},
        // An offset that the stub's bytes would carry past 2^64.
        {"stub_wrapping_8000", Stage::open, "invalid Zip archive: entries overlap or run past the central directory"},
        // The reader's own bounds on an LZMA header; the stream after it is
        // damaged, so a header that passes them fails in liblzma.
        {"lzma_header_dictionary_at_limit", Stage::read, "invalid Zip archive: corrupt LZMA data (code 9)"},
        {"lzma_header_dictionary_past_limit", Stage::read,
         "invalid Zip archive: LZMA dictionary larger than the memory limit"},
        // liblzma 5.4.1 takes lc 8, lp 4 and pb 4 and fails at its first call.
        {"lzma_header_properties_224", Stage::read, "invalid Zip archive: corrupt LZMA data (code 11)"},
        {"lzma_header_properties_225", Stage::read, "invalid Zip archive: LZMA header with invalid properties"},
        // A count one short of the headers that fill the directory, one
        // past them, and bytes after the last header that are none.
        {"count_short", Stage::open, "invalid Zip archive: entry count differs from the central directory"},
        {"count_large", Stage::open, "invalid Zip archive: entry count differs from the central directory"},
        {"directory_junk", Stage::open, "invalid Zip archive: bad central directory entry"},
        // A ZIP64 end record just before its locator, its signature damaged;
        // the same with the locator pointing past the file as well.
        {"zip64_bad_signature", Stage::open, "invalid Zip archive: bad ZIP64 end record"},
        {"zip64_outside", Stage::open, "invalid Zip archive: ZIP64 end record outside the archive"},
        // No byte at all is no Zstandard frame.
        {"zstd_empty", Stage::read, "invalid Zip archive: compressed data ends before its stream does"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        TempDir dir;
        const auto fixture = make_zip_fixture(c.kind, dir.path());
        auto archive = open_file(fixture.archive);
        std::string error;
        if (!archive) {
            error = archive.error();
            EXPECT_EQ(c.stage, Stage::open);
        } else {
            const std::size_t last = archive->entries().size() - 1;
            auto reader = archive->open_entry(last);
            if (!reader) {
                error = reader.error();
                EXPECT_EQ(c.stage, Stage::open_entry);
            } else {
                error = read_error_within_deadline(*reader);
                EXPECT_EQ(c.stage, Stage::read);
            }
        }
        if (c.text.ends_with('('))
            EXPECT_TRUE(error.starts_with(c.text)) << error;
        else
            EXPECT_EQ(error, c.text);
    }
}

// Reads every entry whole; the first that differs from what its writer put
// in is told, with how many differ in all.
::testing::AssertionResult reads_as_written(const Archive& archive, const std::vector<std::string>& expected)
{
    if (archive.entries().size() > expected.size())
        return ::testing::AssertionFailure() << archive.entries().size() << " entries, " << expected.size()
                                             << " written";
    std::size_t differing = 0;
    std::string first;
    for (std::size_t i = 0; i < archive.entries().size(); ++i) {
        auto content = read_entry(archive, i);
        if (content && *content == expected[i]) continue;
        if (differing++ == 0)
            first = "entry " + std::to_string(i) + (content ? " differs" : ": " + content.error());
    }
    if (differing == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << first << " (" << differing << " entries in all)";
}

TEST(ZipReader, EndRecordIsTheOneWhoseCommentEndsTheFile)
{
    // A comment that begins with the record's signature (Java's
    // ZipOutputStream keeps it as given), and bytes appended after an
    // archive that stores an empty one, where no comment ends the file.
    for (const char* kind : {"comment_signature", "trailing_bytes"}) {
        SCOPED_TRACE(kind);
        TempDir dir;
        const auto fixture = make_zip_fixture(kind, dir.path());
        auto archive = open_file(fixture.archive);
        ASSERT_TRUE(archive) << archive.error();
        EXPECT_EQ(archive->entries().size(), fixture.expected.size());
        EXPECT_TRUE(reads_as_written(*archive, fixture.expected));
    }
}

std::string with_count16(std::string archive, std::uint16_t count)
{
    // Both counts of an end record that ends the file without a comment.
    for (std::size_t field : {8u, 10u}) {
        archive[archive.size() - 22 + field] = static_cast<char>(count & 0xFF);
        archive[archive.size() - 22 + field + 1] = static_cast<char>(count >> 8);
    }
    return archive;
}

std::string with_count64(std::string archive, std::uint64_t count)
{
    // Both counts of zipfile's ZIP64 end record, just before its locator.
    const std::size_t record = archive.size() - 22 - 20 - 56;
    for (std::size_t field : {24u, 32u})
        for (std::size_t i = 0; i < 8; ++i)
            archive[record + field + i] = static_cast<char>((count >> (8 * i)) & 0xFF);
    return archive;
}

std::expected<Archive, std::string> open_bytes(const std::string& bytes)
{
    return Archive::open(memory_source({bytes.begin(), bytes.end()}));
}

// jszip writes the count of 70,002 entries as its low 16 bits, 4,466, with
// no ZIP64 records; the archive is made once for every row.
TEST(ZipReader, CountsThatWrappedReadEveryHeaderOfTheDirectory)
{
    TempDir dir;
    const auto fixture = make_zip_fixture("wrapped_count", dir.path());
    ASSERT_EQ(fixture.expected.size(), 70002u);
    const std::string wrapped = testing::read_file(fixture.archive);
    const std::string zip64 = testing::read_file(dir / "zip64.zip");
    const std::string stub = "MZ" + std::string(98, '\x90');

    struct Reads {
        const char* name;
        std::string bytes;
        std::size_t entries;
        std::uint64_t first_header;
    };
    const Reads reads[] = {
        {"as jszip writes it", wrapped, 70002, 0},
        {"with its ZIP64 records", zip64, 70002, 0},
        {"behind a stub", stub + wrapped, 70002, 100},
        {"its first 65,536 under a count of 0", testing::read_file(dir / "count0.zip"), 65536, 0},
        {"the same with a record before the end", testing::read_file(dir / "count0_gap.zip"), 65536, 0},
    };
    for (const Reads& r : reads) {
        SCOPED_TRACE(r.name);
        auto archive = open_bytes(r.bytes);
        if (!archive) {
            ADD_FAILURE() << archive.error();
            continue;
        }
        EXPECT_EQ(archive->entries().size(), r.entries);
        if (!archive->entries().empty()) {
            EXPECT_EQ(archive->entries()[0].header_offset, r.first_header);
        }
        EXPECT_TRUE(reads_as_written(*archive, fixture.expected));
    }

    // Short by anything but a multiple of 65,536, or a ZIP64 count short
    // by any number: entries would be lost or invented.
    const std::pair<const char*, std::string> refused[] = {
        {"4,465, short by 65,537", with_count16(wrapped, 4465)},
        {"4,467, short by 65,535", with_count16(wrapped, 4467)},
        {"37,234, short by 32,768", with_count16(wrapped, 37234)},
        {"ZIP64 4,466, short by 65,536", with_count64(zip64, 4466)},
        {"ZIP64 70,001, short by 1", with_count64(zip64, 70001)},
    };
    for (const auto& [name, bytes] : refused) {
        SCOPED_TRACE(name);
        auto archive = open_bytes(bytes);
        if (archive) {
            ADD_FAILURE() << "read " << archive->entries().size() << " entries";
            continue;
        }
        EXPECT_EQ(archive.error(), "invalid Zip archive: entry count differs from the central directory");
    }
}

TEST(ZipReader, ArchivesBehindAStubReadAsTheirWritersMeantThem)
{
    struct Case {
        const char* kind;  // stub_<writer>_<bytes in front>
        std::uint64_t first_header;
    };
    const Case cases[] = {
        {"stub_python_2", 2},
        {"stub_python_4096", 4096},
        {"stub_zip_37", 37},
        {"stub_zip_65536", 65536},
        {"stub_7zz_1", 1},
        {"stub_7zz_70001", 70001},
        // ZIP64 end records, whose locator points where the record was.
        {"stub_python64_513", 513},
        {"stub_zipfz_100", 100},
        {"stub_zipfz_70001", 70001},
        {"stub_decoy_70001", 70001},
        // Offsets mended by zip -A, and right offsets with a record between
        // the directory and its end: both read as stated.
        {"stub_adjusted_100", 100},
        {"gap_before_end", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        TempDir dir;
        const auto fixture = make_zip_fixture(c.kind, dir.path());
        auto archive = open_file(fixture.archive);
        if (!archive) {
            ADD_FAILURE() << archive.error();
            continue;
        }
        EXPECT_EQ(archive->entries().size(), fixture.expected.size());
        std::uint64_t first = UINT64_MAX;
        for (std::size_t i = 0; i < std::min(archive->entries().size(), fixture.expected.size()); ++i) {
            first = std::min(first, archive->entries()[i].header_offset);
            auto content = read_entry(*archive, i);
            if (!content)
                ADD_FAILURE() << "entry " << i << ": " << content.error();
            else
                EXPECT_TRUE(*content == fixture.expected[i]) << "entry " << i << " differs";
        }
        EXPECT_EQ(first, c.first_header);
    }
}

TEST(ZipReader, FileThatShrinksAfterOpeningGivesAnIoError)
{
    TempDir dir;
    const auto fixture = make_zip_fixture("deflate", dir.path());
    auto archive = open_file(fixture.archive);
    ASSERT_TRUE(archive) << archive.error();
    std::filesystem::resize_file(fixture.archive, 100);
    auto content = read_entry(*archive, 0);
    ASSERT_FALSE(content);
    EXPECT_EQ(content.error(), "i/o error: unexpected end of file");
}

TEST(ZipReader, EmptyArchiveAndNonArchives)
{
    std::vector<std::uint8_t> empty{'P', 'K', 5, 6};
    empty.resize(22, 0);
    auto archive = Archive::open(memory_source(empty));
    ASSERT_TRUE(archive) << archive.error();
    EXPECT_TRUE(archive->entries().empty());

    const std::string html = "<html>404 Not Found</html>";
    auto page = Archive::open(memory_source({html.begin(), html.end()}));
    ASSERT_FALSE(page);
    EXPECT_EQ(page.error(), "invalid Zip archive: not a ZIP archive (no end of central directory record)");

    auto tiny = Archive::open(memory_source({'P', 'K'}));
    ASSERT_FALSE(tiny);
    EXPECT_EQ(tiny.error(), "invalid Zip archive: not a ZIP archive (file too short)");
}

TEST(ZipReader, ReadingIntoMemoryHonoursTheCallersLimit)
{
    TempDir dir;
    auto archive = open_file(make_zip_fixture("deflate", dir.path()).archive);
    ASSERT_TRUE(archive) << archive.error();
    auto reader = archive->open_entry(0);
    ASSERT_TRUE(reader) << reader.error();
    EXPECT_FALSE(reader->read_all(1000));
    EXPECT_TRUE(reader->read_all(70000));
}

}  // namespace
}  // namespace kestrove::zip

// The Deflate64 inflater against 7-Zip's streams (and zlib's, which mean
// the same below 259 bytes) of many kinds and sizes, at two levels: each
// reads with its original bytes, and each cut of one is refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "installer/zip/zip_archive.h"
#include "installer/zip/zip_errors.h"
#include "installer/zip/zip_stream.h"
#include "platform/random_access_file.h"
#include "temp_dir.h"
#include "zip_fixture.h"

namespace kestrove::zip {
namespace {

using testing::make_zip_fixture;
using testing::TempDir;

struct SweepEntry {
    std::string name;  // <writer>-<level>/<kind of data>-<size>
    std::vector<std::uint8_t> stream;
    std::string original;
};

// Made once per test process: packing the large entries at 7-Zip's
// thorough level takes seconds.
const std::vector<SweepEntry>& sweep()
{
    static const std::vector<SweepEntry> entries = [] {
        TempDir dir;
        const auto fixture = make_zip_fixture("deflate64_sweep", dir.path());
        auto file = platform::RandomAccessFile::open(fixture.archive);
        if (!file) throw std::runtime_error(file.error());
        const auto source = file_source(std::move(*file));
        auto archive = Archive::open(source);
        if (!archive) throw std::runtime_error(archive.error());
        if (archive->entries().size() != fixture.expected.size()) throw std::runtime_error("entries differ");
        std::vector<SweepEntry> made;
        for (std::size_t i = 0; i < fixture.expected.size(); ++i) {
            const Entry& entry = archive->entries()[i];
            std::uint8_t header[30];
            if (!source->read_at(entry.header_offset, header)) throw std::runtime_error("no local header");
            const std::uint64_t data = entry.header_offset + 30 + (header[26] | header[27] << 8) +
                                       (header[28] | header[29] << 8);
            std::vector<std::uint8_t> stream(static_cast<std::size_t>(entry.compressed_size));
            if (!source->read_at(data, stream)) throw std::runtime_error("no entry data");
            made.push_back({entry.name, std::move(stream), fixture.expected[i]});
        }
        return made;
    }();
    return entries;
}

class DiscardingSink final : public Sink {
public:
    bool write(std::span<const std::uint8_t>) override { return true; }
};

// Inflates the first `length` bytes of an entry's stream: its bytes, or the error.
[[nodiscard]] std::expected<std::string, std::string> inflate_prefix(const SweepEntry& entry, std::size_t length,
                                                                   Sink* sink)
{
    const auto source = memory_source({entry.stream.begin(), entry.stream.begin() + static_cast<long>(length)});
    CompressedInput input(*source, 0, length);
    struct Collecting final : Sink {
        bool write(std::span<const std::uint8_t> bytes) override
        {
            text.append(bytes.begin(), bytes.end());
            return true;
        }
        std::string text;
    } collecting;
    CheckedOutput output(sink != nullptr ? *sink : collecting, entry.original.size());
    if (auto done = inflate64(input, output); !done) return std::unexpected(done.error());
    return collecting.text;
}

TEST(Deflate64, EveryStreamOfOtherWritersReadsWithItsOriginalBytes)
{
    const auto& entries = sweep();
    // Both writers at both levels, and 7-Zip's large entries of each kind.
    for (const char* group : {"zlib-1/", "zlib-9/", "7zz-mx1/", "7zz-mx9/", "7zz-mx1/text-3145728",
                              "7zz-mx9/runs-3145728", "7zz-mx9/nibbles-1048576"}) {
        EXPECT_TRUE(std::any_of(entries.begin(), entries.end(),
                                [&](const SweepEntry& e) { return e.name.starts_with(group); }))
            << group;
    }
    int failed = 0;
    for (const SweepEntry& entry : entries) {
        auto read = inflate_prefix(entry, entry.stream.size(), nullptr);
        if (!read) {
            ADD_FAILURE() << entry.name << ": " << read.error();
        } else if (*read != entry.original) {
            ADD_FAILURE() << entry.name << ": other bytes";
        } else {
            continue;
        }
        if (++failed == 20) break;
    }
}

TEST(Deflate64, EveryCutOfAStreamIsRefused)
{
    // Streams up to this size are tried cut at every length; longer ones at
    // lengths drawn from a generator of fixed seed, and one byte short.
    constexpr std::size_t every_length_up_to = 600;
    constexpr int sampled_cuts = 12;
    // Mostly "data ends early"; a cut inside a block's code lengths may read
    // as a set of lengths that is no code.
    const std::string refused = invalid_archive("corrupt Deflate64 data (");
    std::mt19937_64 generator(41);
    DiscardingSink discard;
    int failed = 0;
    for (const SweepEntry& entry : sweep()) {
        const std::size_t size = entry.stream.size();
        std::vector<std::size_t> lengths;
        if (size <= every_length_up_to) {
            for (std::size_t length = 0; length < size; ++length) lengths.push_back(length);
        } else {
            lengths.push_back(size - 1);
            for (int i = 0; i < sampled_cuts; ++i) lengths.push_back(generator() % size);
        }
        for (const std::size_t length : lengths) {
            auto read = inflate_prefix(entry, length, &discard);
            if (!read.has_value() && read.error().starts_with(refused)) continue;
            ADD_FAILURE() << entry.name << " cut to " << length << " of " << size << ": "
                          << (read ? "read without error" : read.error());
            if (++failed == 20) return;
        }
    }
}

}  // namespace
}  // namespace kestrove::zip

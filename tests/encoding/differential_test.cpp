// Our decoders against Mozilla's encoding_rs (Debian's 0.8.31, built by the
// test setup), over every byte pair and many generated inputs of every
// encoding. encoding_rs 0.8.31 predates the GB18030-2022 index: the pointers
// where the two differ are listed, and each is checked against the index
// file the project ships.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "encoding/encoding.h"
#include "index_files.h"
#include "process_runner.h"
#include "temp_dir.h"

namespace kestrove {
namespace {

using encoding::Encoding;
using testing::hex_bytes;

// One decoding job: the encoding to decode with and the raw bytes to decode.
struct Input {
    Encoding encoding;
    std::string bytes;
};

// The texts encoding_rs decodes from the inputs, one process for all.
std::vector<std::string> reference_texts(const std::vector<Input>& inputs)
{
    // The Encoding value is used as an index into encodings.json, so the enum must follow the
    // file's order; the first label of that entry is what the reference program receives.
    const auto encodings = testing::read_encodings_json();
    std::string records;
    for (const Input& input : inputs) {
        const std::string& label = encodings[static_cast<std::size_t>(input.encoding)].labels.front();
        // Each record is a one-byte label length, the label, the input length as four
        // little-endian bytes, then the input; a 300-byte input has its length written as 2C 01 00
        // 00.
        records += static_cast<char>(label.size());
        records += label;
        const auto size = static_cast<std::uint32_t>(input.bytes.size());
        for (int shift = 0; shift < 32; shift += 8) records += static_cast<char>(size >> shift);
        records += input.bytes;
    }
    testing::TempDir dir;
    const auto path = dir.path() / "records";
    testing::write_file(path, records);
    // One run of the reference decoder serves every input, so process start-up is paid once; the
    // run is allowed two minutes.
    const auto result = testing::run_process({KESTROVE_ENCODING_RS_DECODE, path.string()}, {}, std::chrono::minutes(2));
    EXPECT_EQ(result.exit_status, 0) << result.err;
    std::vector<std::string> texts;
    std::size_t at = 0;
    const std::string& out = result.out;
    // The output is read back as records of a four-byte little-endian length followed by that many
    // bytes of UTF-8, one per input in input order; a tail shorter than four bytes is dropped.
    while (at + 4 <= out.size()) {
        std::uint32_t size = 0;
        for (int i = 0; i < 4; ++i) size |= static_cast<std::uint32_t>(static_cast<unsigned char>(out[at + i])) << (8 * i);
        at += 4;
        texts.push_back(out.substr(at, size));
        at += size;
    }
    // Any other count means texts and inputs no longer line up by index.
    EXPECT_EQ(texts.size(), inputs.size());
    return texts;
}

// GB18030-2022 gave these two-byte pointers of gb18030 and GBK code points
// outside the Private Use Area; encoding_rs 0.8.31 still gives the old ones.
struct KnownDifference {
    std::uint32_t pointer;
    char32_t code;  // in the shipped index
};
// Inputs that hold the byte pair of any of these pointers are left out of the general comparison
// and checked on their own in the last test.
const KnownDifference gb18030_2022_changes[] = {
    {7182, 0xFE10}, {7183, 0xFE12}, {7184, 0xFE11}, {7185, 0xFE13}, {7186, 0xFE14}, {7187, 0xFE15},
    {7188, 0xFE16}, {7201, 0xFE17}, {7202, 0xFE18}, {7208, 0xFE19}, {23775, 0x9FB4}, {23783, 0x9FB5},
    {23788, 0x9FB6}, {23789, 0x9FB7}, {23795, 0x9FB8}, {23812, 0x9FB9}, {23829, 0x9FBA}, {23845, 0x9FBB},
};

// The lead is 0x81 plus pointer/190, and the trail skips 0x7F. For example, pointer 7182 gives
// lead 0x81+37 = 0xA6 and remainder 152, which is 0x3F or more, so the trail is 0x41+152 = 0xD9.
std::string gb18030_bytes(std::uint32_t pointer)
{
    const std::uint32_t trail = pointer % 190;
    return {static_cast<char>(0x81 + pointer / 190), static_cast<char>(trail < 0x3F ? 0x40 + trail : 0x41 + trail)};
}

// Only gb18030 and gbk inputs are checked. A match anywhere in the bytes excludes the whole input,
// even a match that spans the ends of two other sequences.
bool holds_known_difference(const Input& input)
{
    if (input.encoding != Encoding::gb18030 && input.encoding != Encoding::gbk) return false;
    for (const KnownDifference& known : gb18030_2022_changes)
        if (input.bytes.find(gb18030_bytes(known.pointer)) != std::string::npos) return true;
    return false;
}

void expect_same_texts(const std::vector<Input>& inputs)
{
    const std::vector<std::string> theirs = reference_texts(inputs);
    ASSERT_EQ(theirs.size(), inputs.size());
    // The loop stops after ten mismatches, so one systematic fault does not flood the log.
    int failures = 0;
    for (std::size_t i = 0; i < inputs.size() && failures < 10; ++i) {
        if (holds_known_difference(inputs[i])) continue;
        const std::string ours = encoding::decode_without_bom(inputs[i].bytes, inputs[i].encoding);
        if (ours == theirs[i]) continue;
        ++failures;
        // Up to 64 input bytes and 96 bytes of each text are shown; " ..." marks an input that was
        // cut.
        ADD_FAILURE() << encoding::encoding_name(inputs[i].encoding) << " "
                      << hex_bytes(inputs[i].bytes.substr(0, 64)) << (inputs[i].bytes.size() > 64 ? " ..." : "")
                      << "\n  ours:         " << hex_bytes(ours.substr(0, 96))
                      << "\n  encoding_rs:  " << hex_bytes(theirs[i].substr(0, 96));
    }
}

// Every Encoding value from 0 up to encoding_count, exclusive, in enum order.
std::vector<Encoding> every_encoding()
{
    std::vector<Encoding> all;
    for (int i = 0; i < encoding::encoding_count; ++i) all.push_back(static_cast<Encoding>(i));
    return all;
}

TEST(EncodingDifferential, EveryByteAndPairDecodesAsEncodingRsDecodesIt)
{
    // Each pair alone, with an ASCII byte after it (which a bad pair may give
    // back), and each byte alone.
    std::vector<Input> inputs;
    for (const Encoding encoding : every_encoding()) {
        for (unsigned first = 0; first < 256; ++first) {
            inputs.push_back({encoding, std::string(1, static_cast<char>(first))});
            // Longer inputs are built only where the first byte can start a longer sequence: any
            // byte of 0x80 or more, any byte in UTF-16, and any byte in ISO-2022-JP, whose escapes
            // begin with the ASCII byte 0x1B. Each encoding therefore gets 256 single bytes plus
            // either 128×256 or 256×256 three-byte inputs.
            if (first < 0x80 && encoding != Encoding::utf_16be && encoding != Encoding::utf_16le &&
                encoding != Encoding::iso_2022_jp)
                continue;
            for (unsigned second = 0; second < 256; ++second)
                inputs.push_back({encoding, std::string{static_cast<char>(first), static_cast<char>(second), 'A'}});
        }
    }
    expect_same_texts(inputs);
}

TEST(EncodingDifferential, EveryFourByteGb18030SequenceDecodesAsEncodingRsDecodesIt)
{
    std::string all;
    for (unsigned first = 0x81; first <= 0xFE; ++first)
        for (unsigned second = 0x30; second <= 0x39; ++second)
            for (unsigned third = 0x81; third <= 0xFE; ++third)
                for (unsigned fourth = 0x30; fourth <= 0x39; ++fourth)
                    all += {static_cast<char>(first), static_cast<char>(second), static_cast<char>(third),
                            static_cast<char>(fourth)};
    // All 126×10×126×10 = 1,587,600 four-byte sequences run as a single input per encoding. No
    // known-difference pair can match inside it, because both bytes of such a pair are 0x40 or
    // more, while every second byte here is a digit from 0x30 to 0x39.
    expect_same_texts({{Encoding::gb18030, all}, {Encoding::gbk, all}});
}

// Random strings of bytes that matter to the decoders: lead and trail
// bytes at the edges of their ranges, escapes, surrogates, digits, and any
// byte at all.
std::string generated_bytes(std::mt19937& random, std::size_t size)
{
    static constexpr unsigned char edges[] = {
        0x00, 0x0A, 0x0E, 0x0F, 0x1B, 0x21, 0x24, 0x28, 0x30, 0x39, 0x40, 0x41, 0x42, 0x49, 0x4A,
        0x5C, 0x5F, 0x60, 0x7E, 0x7F, 0x80, 0x81, 0x84, 0x8E, 0x8F, 0x90, 0x9F, 0xA0, 0xA1, 0xA3,
        0xBF, 0xC0, 0xC2, 0xD8, 0xDB, 0xDC, 0xDF, 0xE0, 0xE3, 0xED, 0xEF, 0xF0, 0xF4, 0xFC, 0xFD,
        0xFE, 0xFF,
    };
    // Escapes, some complete and some cut short, are appended whole, so the output can run up to
    // two bytes past size.
    static constexpr const char* escapes[] = {"\x1B$B", "\x1B$@", "\x1B(B", "\x1B(J", "\x1B(I", "\x1B$", "\x1B("};
    std::string out;
    // The kind decides each step: 0 to 3 adds any byte (40%), 4 to 7 an edge byte (40%), 8 an
    // ASCII digit (10%) and 9 an escape (10%).
    std::uniform_int_distribution<unsigned> kind(0, 9);
    std::uniform_int_distribution<unsigned> any(0, 255);
    std::uniform_int_distribution<std::size_t> edge(0, sizeof edges - 1);
    std::uniform_int_distribution<unsigned> digit(0x30, 0x39);
    while (out.size() < size) {
        const unsigned k = kind(random);
        if (k < 4) out += static_cast<char>(any(random));
        else if (k < 8) out += static_cast<char>(edges[edge(random)]);
        else if (k == 8) out += static_cast<char>(digit(random));
        else out += escapes[any(random) % std::size(escapes)];
    }
    return out;
}

TEST(EncodingDifferential, GeneratedInputsDecodeAsEncodingRsDecodesThem)
{
    // A fixed seed gives the same inputs on every run, so any failure can be reproduced.
    std::mt19937 random(20261217);
    // Sizes are uniform from 0 to 48 bytes, so empty inputs are included.
    std::uniform_int_distribution<std::size_t> size(0, 48);
    std::vector<Input> inputs;
    for (const Encoding encoding : every_encoding()) {
        // Each encoding gets 20,000 short inputs, then one of 1<<20 = 1,048,576 bytes or slightly
        // more.
        for (int i = 0; i < 20000; ++i) inputs.push_back({encoding, generated_bytes(random, size(random))});
        // A long body of each, through the decoders' fast paths.
        inputs.push_back({encoding, generated_bytes(random, std::size_t{1} << 20)});
    }
    expect_same_texts(inputs);
}

TEST(EncodingDifferential, TheKnownDifferencesAreThoseOfTheShippedGb18030Index)
{
    const auto index = testing::read_index("gb18030");
    std::vector<Input> inputs;
    for (const KnownDifference& known : gb18030_2022_changes) {
        // index.at throws when the pointer is absent, which fails the test instead of comparing
        // against nothing.
        ASSERT_EQ(index.at(known.pointer), known.code) << known.pointer;
        inputs.push_back({Encoding::gb18030, gb18030_bytes(known.pointer)});
    }
    const std::vector<std::string> theirs = reference_texts(inputs);
    ASSERT_EQ(theirs.size(), inputs.size());
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        const std::string ours = encoding::decode_without_bom(inputs[i].bytes, Encoding::gb18030);
        EXPECT_EQ(ours, testing::utf8_of(gb18030_2022_changes[i].code)) << hex_bytes(inputs[i].bytes);
        // If encoding_rs ever agreed here, the exclusion in expect_same_texts would be hiding a
        // pointer that needs no exclusion.
        EXPECT_NE(theirs[i], ours) << hex_bytes(inputs[i].bytes) << ": encoding_rs has the current index there";
    }
}

}  // namespace
}  // namespace kestrove

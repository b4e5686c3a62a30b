/*
 * Tests sha256_file_hex, which reads a file and returns its SHA-256 as hex or the system's error
 * text, and digest_matches, which compares an expected digest with a computed one. Known small
 * inputs, a file spanning several 64 KiB blocks checked against sha256sum, and a missing file
 * cover the first; a table of spellings covers the second.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "installer/file_digest.h"
#include "temp_dir.h"

namespace kestrove {
namespace {

using testing::TempDir;
using testing::write_file;

// The digest as the coreutils tool computes it, for a second opinion.
std::string sha256sum_of(const std::filesystem::path& path)
{
    // The path is single-quoted for the shell. If popen fails, the result is an empty string,
    // which the size check in the test catches.
    const std::string command = "sha256sum '" + path.string() + "'";
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return {};
    char hex[65] = {};
    // sha256sum prints 64 hex digits before the file name, so only those first 64 characters are
    // read.
    const std::size_t got = std::fread(hex, 1, 64, pipe);
    ::pclose(pipe);
    return std::string(hex, got);
}

TEST(FileDigest, KnownDigestsOfSmallFiles)
{
    struct Case {
        std::string content;
        std::string digest;
    };
    const Case cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
    };
    TempDir dir;
    for (const Case& c : cases) {
        write_file(dir / "f", c.content);
        EXPECT_EQ(sha256_file_hex(dir / "f").value(), c.digest) << c.content;
    }
}

TEST(FileDigest, LargeFileAcrossManyBlocksMatchesSha256sum)
{
    TempDir dir;
    // 3 × 65,536 + 12,345 = 208,953 bytes, which is three full blocks and a partial fourth, filled
    // with a byte pattern that repeats every 251 bytes.
    std::string content;
    // Not a multiple of the 64 KiB block, so the last block is partial.
    for (std::size_t i = 0; i < 3 * 65'536 + 12'345; ++i) content.push_back(static_cast<char>((i * 131) % 251));
    write_file(dir / "big.bin", content);
    const std::string expected = sha256sum_of(dir / "big.bin");
    ASSERT_EQ(expected.size(), 64u);
    EXPECT_EQ(sha256_file_hex(dir / "big.bin").value(), expected);
}

TEST(FileDigest, MissingFileGivesTheSystemText)
{
    TempDir dir;
    auto digest = sha256_file_hex(dir / "absent");
    ASSERT_FALSE(digest);
    // The error is the system's message followed by its errno value, here 2 for a missing file.
    EXPECT_EQ(digest.error(), "No such file or directory (os error 2)");
}

TEST(FileDigest, ExpectedDigestComparison)
{
    const std::string actual = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
    struct Case {
        const char* name;
        std::string expected;
        bool matches;
    };
    // Case and blanks around the digest are ignored; the length must be exactly 64, and nothing
    // may sit inside it.
    const Case cases[] = {
        {"same", actual, true},
        {"upper case", "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD", true},
        {"mixed case", "Ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015Ad", true},
        {"blanks and a line end around it", "  " + actual + "\r\n", true},
        {"tab before it", "\t" + actual, true},
        {"63 digits, a prefix", actual.substr(0, 63), false},
        {"65 digits", actual + "0", false},
        {"one digit differs", actual.substr(0, 63) + "e", false},
        {"blank inside", actual.substr(0, 32) + " " + actual.substr(32), false},
        {"empty", "", false},
        {"only blanks", "  \n", false},
    };
    for (const Case& c : cases) EXPECT_EQ(digest_matches(actual, c.expected), c.matches) << c.name;
}

}  // namespace
}  // namespace kestrove

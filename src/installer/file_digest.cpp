/*
 * Computes a file's SHA-256 by feeding it to OpenSSL's EVP digest in 64 KiB unbuffered reads, then
 * formats the result as hex text with hex_bytes. Unique_ptr deleters close the file and free the
 * digest context on every return path. digest_matches trims the expected text and then compares it
 * ignoring ASCII case.
 */
#include "installer/file_digest.h"

#include <cerrno>
#include <cstdio>
#include <memory>
#include <vector>

#include <openssl/evp.h>

#include "platform/env.h"
#include "text/ascii.h"
#include "text/unicode.h"

namespace kestrove {
namespace {

constexpr std::size_t digest_block_size = 65'536;

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
struct DigestContextFree {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

// OpenSSL failures carry no errno; they are rare enough for a fixed text.
std::unexpected<std::string> openssl_failure() { return std::unexpected<std::string>("falha interna do OpenSSL"); }

}  // namespace

std::expected<std::string, std::string> sha256_file_hex(const std::filesystem::path& path)
{
    // errno is cleared first so that a failed fopen reports its own error and not a stale one.
    errno = 0;
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file) return std::unexpected(platform::system_error_text(errno));
    // Our own block size decides the reads; stdio's buffer would only copy twice.
    std::setvbuf(file.get(), nullptr, _IONBF, 0);

    std::unique_ptr<EVP_MD_CTX, DigestContextFree> context(EVP_MD_CTX_new());
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) return openssl_failure();

    std::vector<unsigned char> block(digest_block_size);
    for (;;) {
        errno = 0;
        const std::size_t got = std::fread(block.data(), 1, block.size(), file.get());
        if (got > 0 && EVP_DigestUpdate(context.get(), block.data(), got) != 1) return openssl_failure();
        // A short read means either end of file or an error, and ferror tells them apart. A file
        // whose size is an exact multiple of 65536 ends on one extra read returning 0. An empty
        // file never updates the digest and gives the digest of empty input.
        if (got < block.size()) {
            if (std::ferror(file.get())) return std::unexpected(platform::system_error_text(errno));
            break;
        }
    }

    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned length = 0;
    if (EVP_DigestFinal_ex(context.get(), digest, &length) != 1) return openssl_failure();
    return hex_bytes({digest, length});
}

bool digest_matches(std::string_view actual_hex, std::string_view expected)
{
    const std::string wanted = trim_unicode(expected);
    // After trimming, an empty or all-blank expected digest is rejected before any comparison.
    return !wanted.empty() && equals_ignoring_ascii_case(wanted, actual_hex);
}

}  // namespace kestrove

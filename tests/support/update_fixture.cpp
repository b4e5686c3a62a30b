/*
 * Helpers for the download tests: repeatable pseudo-random bodies, their SHA-256 digests in
 * lowercase hexadecimal, ASCII upper-casing, and a RecordedWindow that turns its MainWindow's
 * property changes into ProgressReport entries.
 */
#include "update_fixture.h"

#include <ostream>

#include <openssl/evp.h>

namespace kestrove::testing {

// A 32-bit xorshift generator with a fixed seed, so equal sizes always give equal bytes; each byte
// is the low 8 bits of the state after one step.
std::string test_body(std::size_t size)
{
    std::string body(size, '\0');
    std::uint32_t state = 0x2545F491u;
    for (char& c : body) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        c = static_cast<char>(state & 0xFF);
    }
    return body;
}

std::string sha256_hex(std::string_view bytes)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned length = 0;
    // EVP_Digest sets length to the digest's size, 32 bytes for SHA-256, so the result has 64 hex
    // digits.
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
    static constexpr char digits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned i = 0; i < length; ++i) {
        hex.push_back(digits[digest[i] >> 4]);
        hex.push_back(digits[digest[i] & 15]);
    }
    return hex;
}

std::string to_upper_ascii(std::string text)
{
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

RecordedWindow::RecordedWindow() : loop(FakeEventLoop::install())
{
    // A progress report sets the percent, then the text, which may read as
    // before (0.23 MB and 0.16 MB both show as 0.2): a percent opens an entry
    // that the text then completes.
    window->set_change_listener([this](Property property) {
        if (property == Property::progress) {
            reports.push_back({window->progress(), window->status_text()});
            text_pending_ = true;
        } else if (property == Property::status_text) {
            // A text change right after a progress change completes that entry; any other text
            // change adds an entry with the progress then shown.
            if (text_pending_) reports.back().text = window->status_text();
            else reports.push_back({window->progress(), window->status_text()});
            text_pending_ = false;
        }
    });
}

// Lets gtest print a report as its percent and quoted text in failure messages.
void PrintTo(const ProgressReport& report, std::ostream* out) { *out << report.percent << " \"" << report.text << '"'; }

}  // namespace kestrove::testing

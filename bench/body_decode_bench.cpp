// Decoding answer bodies: 16 MiB of text in each of UTF-8, windows-1252,
// gb18030 and Shift_JIS through http::decode_body, as a news feed or a
// manifest would be read. The texts are mostly non-ASCII where the encoding
// has it, with spaces, digits and punctuation between the words.
//
//   body_decode_bench [runs]      (default 7: the median of that many decodes)

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "http/http.h"
#include "text/unicode.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::size_t body_size = std::size_t{16} << 20;

// A fixed sequence, so that every build decodes the same bytes.
struct Random {
    std::uint64_t state = 0x9E3779B97F4A7C15u;
    std::uint32_t next(std::uint32_t bound)
    {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return static_cast<std::uint32_t>(state % bound);
    }
};

// Words of non-ASCII characters made by `character`, each followed by a
// space or an ASCII punctuation mark, one word in eight plain ASCII.
template <typename Character>
std::string text_of(Character character)
{
    Random random;
    std::string text;
    text.reserve(body_size + 64);
    while (text.size() < body_size) {
        const std::uint32_t letters = 2 + random.next(6);
        const bool ascii = random.next(8) == 0;
        for (std::uint32_t i = 0; i < letters; ++i) {
            if (ascii) text += static_cast<char>('a' + random.next(26));
            else character(text, random);
        }
        static constexpr char separators[] = "   , . 1\n";
        text += separators[random.next(sizeof separators - 1)];
    }
    text.resize(body_size);
    // The cut may fall inside a character; a whole last character keeps the
    // measure about decoding, not about the end of a body.
    while (!text.empty() && static_cast<unsigned char>(text.back()) >= 0x80) text.pop_back();
    return text;
}

std::string utf8_text()
{
    // Portuguese accented letters, Cyrillic and CJK in turn.
    return text_of([](std::string& out, Random& random) {
        static constexpr char32_t latin[] = {U'á', U'ã', U'ç', U'é', U'ê', U'í', U'ó', U'õ', U'ú'};
        switch (random.next(3)) {
        case 0: kestrove::append_utf8(out, latin[random.next(9)]); break;
        case 1: kestrove::append_utf8(out, 0x0430 + random.next(32)); break;
        default: kestrove::append_utf8(out, 0x4E00 + random.next(0x5000)); break;
        }
    });
}

std::string windows_1252_text()
{
    return text_of([](std::string& out, Random& random) { out += static_cast<char>(0x80 + random.next(0x80)); });
}

std::string gb18030_text()
{
    // The GB2312 hanzi rows, with a four-byte sequence now and then.
    return text_of([](std::string& out, Random& random) {
        if (random.next(64) == 0) {
            out += static_cast<char>(0x81 + random.next(4));
            out += static_cast<char>(0x30 + random.next(10));
            out += static_cast<char>(0x81 + random.next(126));
            out += static_cast<char>(0x30 + random.next(10));
            return;
        }
        out += static_cast<char>(0xB0 + random.next(0x48));
        out += static_cast<char>(0xA1 + random.next(0x5E));
    });
}

std::string shift_jis_text()
{
    // Kanji of the first level, hiragana and half-width katakana.
    return text_of([](std::string& out, Random& random) {
        switch (random.next(4)) {
        case 0:
            out += '\x82';
            out += static_cast<char>(0x9F + random.next(0x53));
            break;
        case 1: out += static_cast<char>(0xA6 + random.next(0x3A)); break;
        default: {
            out += static_cast<char>(0x89 + random.next(0x0F));
            const std::uint32_t trail = random.next(188);
            out += static_cast<char>(trail < 0x3F ? 0x40 + trail : 0x41 + trail);
            break;
        }
        }
    });
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void measure(const char* name, const std::string& body, const std::string& content_type, int runs)
{
    std::vector<double> rates;
    std::size_t out_size = 0;
    (void)kestrove::http::decode_body(body, content_type);
    for (int i = 0; i < runs; ++i) {
        const auto started = Clock::now();
        const std::string text = kestrove::http::decode_body(body, content_type);
        const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
        out_size = text.size();
        rates.push_back(static_cast<double>(body.size()) / 1048576.0 / seconds);
    }
    std::printf("%-13s %6.2f MiB in, %6.2f MiB out   median %8.1f MiB/s  (min %.1f, max %.1f)\n", name,
                static_cast<double>(body.size()) / 1048576.0, static_cast<double>(out_size) / 1048576.0,
                median(rates), *std::min_element(rates.begin(), rates.end()),
                *std::max_element(rates.begin(), rates.end()));
}

}  // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    measure("utf-8", utf8_text(), "text/plain; charset=utf-8", runs);
    measure("windows-1252", windows_1252_text(), "text/plain; charset=windows-1252", runs);
    measure("gb18030", gb18030_text(), "text/plain; charset=gb18030", runs);
    measure("shift_jis", shift_jis_text(), "text/plain; charset=shift_jis", runs);
    return 0;
}

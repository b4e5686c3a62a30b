/*
 * Decodes UTF-8 one sequence at a time with decode_utf8_step, and builds the validity check and
 * the lossy conversion on that step. UTF-16 is converted to UTF-8 by hand, while UTF-8 to UTF-16,
 * trimming and case mapping go through a round trip to QString.
 */
#include "text/unicode.h"

#include <QString>

namespace kestrove {
namespace {

QString from_utf8(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

std::string to_utf8(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

}  // namespace

Utf8Step decode_utf8_step(std::string_view bytes)
{
    // Reads bytes[0] without a check, so the caller must pass a non-empty view.
    const auto lead = static_cast<unsigned char>(bytes[0]);
    if (lead < 0x80) return {lead, 1};
    std::size_t needed = 0;
    char32_t code = 0;
    // The first continuation byte's range excludes overlong forms,
    // surrogates and code points past U+10FFFF.
    unsigned char lower = 0x80;
    unsigned char upper = 0xBF;
    // Lead bytes C0 and C1 could only start overlong forms, and F5 to FF lie past U+10FFFF. Like a
    // lone continuation byte, they fall to the final else and give a one-byte error.
    if (lead >= 0xC2 && lead <= 0xDF) {
        needed = 1;
        code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        needed = 2;
        code = lead & 0x0F;
        // After E0 the second byte must be A0..BF, which rules out three-byte forms below U+0800.
        // After ED it must be 80..9F, which rules out the surrogates D800..DFFF.
        if (lead == 0xE0) lower = 0xA0;
        if (lead == 0xED) upper = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        needed = 3;
        code = lead & 0x07;
        // After F0 the second byte must be 90..BF, which rules out forms below U+10000. After F4
        // it must be 80..8F, which caps the code point at U+10FFFF.
        if (lead == 0xF0) lower = 0x90;
        if (lead == 0xF4) upper = 0x8F;
    } else {
        return {std::nullopt, 1};
    }
    for (std::size_t i = 1; i <= needed; ++i) {
        // A truncated sequence reports the bytes read so far as the ill-formed length: "E2 82" at
        // the end of input gives length 2.
        if (i >= bytes.size()) return {std::nullopt, i};
        const auto next = static_cast<unsigned char>(bytes[i]);
        // The bad byte is not counted, so it starts the next step: "E2 41" gives an error of
        // length 1, and then "A" decodes normally.
        if (next < lower || next > upper) return {std::nullopt, i};
        // Only the first continuation byte has a narrowed range; every later one accepts 80..BF.
        lower = 0x80;
        upper = 0xBF;
        code = (code << 6) | (next & 0x3F);
    }
    return {code, needed + 1};
}

bool is_valid_utf8(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size()) {
        // ASCII bytes are stepped over directly, without calling the decoder.
        if (static_cast<unsigned char>(text[i]) < 0x80) {
            ++i;
            continue;
        }
        const Utf8Step step = decode_utf8_step(text.substr(i));
        if (!step.code) return false;
        i += step.length;
    }
    return true;
}

std::string utf8_lossy(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        const Utf8Step step = decode_utf8_step(bytes.substr(i));
        if (step.code) out.append(bytes.substr(i, step.length));
        else append_utf8(out, 0xFFFD);
        i += step.length;
    }
    return out;
}

void append_utf8(std::string& out, char32_t code)
{
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

std::u16string utf16_units(std::string_view bytes, bool big_endian)
{
    std::u16string units;
    units.reserve(bytes.size() / 2);
    // The condition i+1 < size drops an odd last byte.
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const auto first = static_cast<unsigned char>(bytes[i]);
        const auto second = static_cast<unsigned char>(bytes[i + 1]);
        units += static_cast<char16_t>(big_endian ? (first << 8 | second) : (second << 8 | first));
    }
    return units;
}

std::string utf16_to_utf8(std::u16string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t code = text[i];
        if (code >= 0xD800 && code <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            // A high surrogate followed by a low one combines into one code point: D83D DE00 gives
            // 0x10000 + (0x3D<<10) + 0x200 = U+1F600.
            code = 0x10000 + ((code - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (code >= 0xD800 && code <= 0xDFFF) {
            // A surrogate without its partner, high or low, is replaced by U+FFFD.
            code = 0xFFFD;
        }
        append_utf8(out, code);
    }
    return out;
}

std::u16string utf8_to_utf16(std::string_view text)
{
    const QString decoded = from_utf8(text);
    // The QString's own UTF-16 buffer is copied out; size() counts UTF-16 code units, not
    // characters.
    return std::u16string(reinterpret_cast<const char16_t*>(decoded.utf16()), static_cast<std::size_t>(decoded.size()));
}

// Decodes to QString, trims Unicode white space from both ends with QString::trimmed and encodes
// the result back to UTF-8.
std::string trim_unicode(std::string_view text) { return to_utf8(from_utf8(text).trimmed()); }

std::string to_upper_full(std::string_view text) { return to_utf8(from_utf8(text).toUpper()); }

std::string to_lower_full(std::string_view text) { return to_utf8(from_utf8(text).toLower()); }

}  // namespace kestrove

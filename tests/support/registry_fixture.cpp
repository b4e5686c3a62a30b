/*
 * Builds the one registry file a test reads: write turns each line feed into CR LF and stores the
 * text as UTF-16LE with a BOM, as UTF-8 with a BOM, or as plain UTF-8. write_export adds the
 * header line and a blank line, and hex_utf16 and quoted format values for the body.
 */
#include "registry_fixture.h"

#include "text/unicode.h"

namespace kestrove::testing {

RegistryFixture::RegistryFixture() : file_((dir_.path() / "registry.reg").string())
{
    env_.set("KESTROVE_REGISTRY_FILE", file_);
}

void RegistryFixture::write(std::string_view text, Encoding encoding)
{
    // A CR goes before each LF, so "a\nb" becomes "a\r\nb"; a CR already in the text is kept, so
    // CR LF input ends up as CR CR LF.
    std::string crlf;
    for (char c : text) {
        if (c == '\n') crlf += '\r';
        crlf += c;
    }
    std::string bytes;
    switch (encoding) {
    case Encoding::utf16le_bom:
        bytes = "\xFF\xFE";
        for (char16_t unit : utf8_to_utf16(crlf)) {
            // Low byte first: the unit 0x00E9 gives the bytes E9 00, just as hex_utf16 turns u"A"
            // into "41,00".
            bytes += static_cast<char>(unit & 0xFF);
            bytes += static_cast<char>(unit >> 8);
        }
        break;
    case Encoding::utf8_bom: bytes = "\xEF\xBB\xBF" + crlf; break;
    case Encoding::utf8: bytes = crlf; break;
    }
    write_file(file_, bytes);
}

void RegistryFixture::write_export(std::string_view body, Encoding encoding)
{
    write("Windows Registry Editor Version 5.00\n\n" + std::string(body), encoding);
}

std::string RegistryFixture::hex_utf16(std::u16string_view text)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    for (char16_t unit : text) {
        for (unsigned byte : {unsigned(unit & 0xFF), unsigned(unit >> 8)}) {
            if (!out.empty()) out += ',';
            out += digits[byte >> 4];
            out += digits[byte & 0xF];
        }
    }
    return out;
}

std::string RegistryFixture::quoted(std::string_view text)
{
    std::string out = "\"";
    for (char c : text) {
        if (c == '\\' || c == '"') out += '\\';
        out += c;
    }
    return out + "\"";
}

}  // namespace kestrove::testing

/*
 * Appends JSON text to out: numbers through format_f64, with NaN and infinities written as null,
 * and strings in quotes with escapes.
 */
#include "json/json_writer.h"

#include <cmath>

#include "json/json_text.h"
#include "text/ascii.h"

namespace kestrove::json {

void append_number(std::string& out, double value)
{
    out += std::isfinite(value) ? format_f64(value) : "null";
}

void append_string(std::string& out, std::string_view utf8)
{
    out += '"';
    // Works byte by byte; UTF-8 sequences pass unchanged, since all their bytes are 0x80 or above.
    for (char c : utf8) {
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\f': out += "\\f"; break;
        case '\r': out += "\\r"; break;
        default:
            if (byte < 0x20) {
                out += "\\u00";
                out += hex_digits(byte, 2);
            } else {
                out += c;
            }
        }
    }
    out += '"';
}

}  // namespace kestrove::json

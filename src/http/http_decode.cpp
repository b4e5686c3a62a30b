// Decoding an answer's body the way browsers do: the charset label of
// Content-Type mapped to an encoding of the WHATWG Encoding Standard, a
// byte-order mark overriding it, malformed bytes replaced by U+FFFD.
#include <string>
#include <string_view>

#include "encoding/encoding.h"
#include "http/http.h"
#include "http/http_text.h"
#include "text/ascii.h"

namespace kestrove::http {
namespace {

// The charset parameter of a Content-Type value, quotes removed.
std::string_view charset_parameter(std::string_view content_type)
{
    std::size_t start = content_type.find(';');
    while (start != std::string_view::npos) {
        const std::size_t end = content_type.find(';', start + 1);
        std::string_view parameter =
            content_type.substr(start + 1, end == std::string_view::npos ? std::string_view::npos : end - start - 1);
        const std::size_t equals = parameter.find('=');
        if (equals != std::string_view::npos && ascii_lower(trim_blanks(parameter.substr(0, equals))) == "charset") {
            std::string_view value = trim_blanks(parameter.substr(equals + 1));
            if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
            return value;
        }
        start = end;
    }
    return {};
}

}  // namespace

std::string decode_body(std::string_view bytes, std::string_view content_type)
{
    const auto encoding = encoding::encoding_for_label(charset_parameter(content_type));
    return encoding::decode(bytes, encoding.value_or(encoding::Encoding::utf_8));
}

}  // namespace kestrove::http

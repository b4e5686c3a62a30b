// Decoding an answer's body the way browsers do: the charset of the MIME type
// that Content-Type gives, mapped to an encoding of the WHATWG Encoding
// Standard, a byte-order mark overriding it, malformed bytes replaced by U+FFFD.
#include <string>
#include <string_view>

#include "encoding/encoding.h"
#include "http/http.h"
#include "http/mime_type.h"

namespace kestrove::http {

std::string decode_body(std::string_view bytes, std::string_view content_type)
{
    const auto encoding = encoding::encoding_for_label(content_type_charset(content_type).value_or(""));
    return encoding::decode(bytes, encoding.value_or(encoding::Encoding::utf_8));
}

}  // namespace kestrove::http

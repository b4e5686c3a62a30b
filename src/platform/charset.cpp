#include "platform/charset.h"

#include <cerrno>
#include <iconv.h>

namespace kestrove::platform {

std::optional<std::string> legacy_to_utf8(std::string_view bytes, const char* charset)
{
    iconv_t converter = ::iconv_open("UTF-8", charset);
    if (converter == reinterpret_cast<iconv_t>(-1)) return std::nullopt;

    std::string out;
    char buffer[4096];
    char* in = const_cast<char*>(bytes.data());
    std::size_t in_left = bytes.size();
    while (in_left > 0) {
        char* to = buffer;
        std::size_t to_left = sizeof buffer;
        const std::size_t result = ::iconv(converter, &in, &in_left, &to, &to_left);
        out.append(buffer, static_cast<std::size_t>(to - buffer));
        if (result != static_cast<std::size_t>(-1) || errno == E2BIG) continue;
        // A byte the charset cannot map (EILSEQ) or a sequence cut off at the
        // end (EINVAL): one replacement character, then go on after it.
        out += "\xEF\xBF\xBD";
        if (errno == EINVAL) break;
        ++in;
        --in_left;
        ::iconv(converter, nullptr, nullptr, nullptr, nullptr);
    }
    // Flush a stateful charset's closing shift sequence.
    char* to = buffer;
    std::size_t to_left = sizeof buffer;
    ::iconv(converter, nullptr, nullptr, &to, &to_left);
    out.append(buffer, static_cast<std::size_t>(to - buffer));
    ::iconv_close(converter);
    return out;
}

}  // namespace kestrove::platform

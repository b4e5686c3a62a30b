// Any bytes through every decoder, with and without the byte-order-mark
// sniff: never a crash or a read past the input, always valid UTF-8 within
// three bytes per byte read.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "encoding/encoding.h"
#include "text/unicode.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace kestrove;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    for (int i = 0; i < encoding::encoding_count; ++i) {
        const auto encoding = static_cast<encoding::Encoding>(i);
        for (const std::string& text : {encoding::decode_without_bom(bytes, encoding), encoding::decode(bytes, encoding)})
            if (!is_valid_utf8(text) || text.size() > 3 * size + 8) std::abort();
    }
    return 0;
}

// The Korean decoder: EUC-KR (the index is Windows code page 949's).
#include "encoding/decoders.h"
#include "encoding/index_tables.h"

namespace kestrove::encoding {

std::string decode_euc_kr(std::string_view bytes)
{
    return decoded(bytes.size(), [&](Utf8Cursor& out) {
        const unsigned char* const in = bytes_of(bytes);
        const std::size_t size = bytes.size();
        std::size_t i = 0;
        while (i < size) {
            const unsigned leading = in[i];
            if (leading < 0x80) {
                out.ascii(static_cast<unsigned char>(leading));
                ++i;
                continue;
            }
            if (leading < 0x81 || leading > 0xFE) {
                out.replacement();
                ++i;
                continue;
            }
            if (i + 1 == size) {
                out.replacement();
                break;
            }
            const unsigned byte = in[i + 1];
            const char32_t code =
                byte >= 0x41 && byte <= 0xFE ? tables::euc_kr_index[(leading - 0x81) * 190 + (byte - 0x41)] : 0;
            if (code != 0) {
                out.code_point(code);
                i += 2;
            } else {
                out.replacement();
                // An ASCII second byte is read again.
                i += byte < 0x80 ? 1 : 2;
            }
        }
    });
}

}  // namespace kestrove::encoding

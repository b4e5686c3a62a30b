// The Korean decoder: EUC-KR (the index is Windows code page 949's).
#include "encoding/decoders.h"
#include "encoding/index_tables.h"

namespace kestrove::encoding {

std::string decode_euc_kr(std::string_view bytes)
{
    return decode_pairs(
        bytes, [](unsigned byte) { return in_range(byte, 0x81, 0xFE) ? leads_pair : lone_error; },
        [](unsigned leading, unsigned byte) {
            if (!in_range(byte, 0x41, 0xFE)) return PairCode{};
            return PairCode{tables::euc_kr_index[(leading - 0x81) * 190 + (byte - 0x41)]};
        });
}

}  // namespace kestrove::encoding

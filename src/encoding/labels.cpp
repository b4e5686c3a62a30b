// The standard's "get an encoding": its label table, generated from
// encodings.json.
#include <algorithm>
#include <string>

#include "encoding/encoding.h"
#include "encoding/index_tables.h"

namespace kestrove::encoding {
namespace {

// The five characters the standard treats as ASCII white space; vertical tab (0x0B) is not among
// them, so a label padded with it matches no encoding.
bool is_ascii_whitespace(char c) { return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; }

}  // namespace

std::optional<Encoding> encoding_for_label(std::string_view label)
{
    while (!label.empty() && is_ascii_whitespace(label.front())) label.remove_prefix(1);
    while (!label.empty() && is_ascii_whitespace(label.back())) label.remove_suffix(1);
    // Only ASCII letters are lower-cased, byte by byte: "UTF-8" becomes "utf-8", while non-ASCII
    // bytes stay as they are.
    std::string key(label);
    for (char& c : key)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    // lower_bound needs tables::labels sorted by label in plain byte order; it returns the first
    // entry not below the key, which is a match only when equal.
    const tables::Label* const end = tables::labels + tables::label_count;
    const tables::Label* const found =
        std::lower_bound(tables::labels, end, key, [](const tables::Label& entry, const std::string& wanted) {
            return entry.label < wanted;
        });
    if (found == end || found->label != key) return std::nullopt;
    return found->encoding;
}

std::string_view encoding_name(Encoding encoding) { return tables::encoding_names[static_cast<int>(encoding)]; }

}  // namespace kestrove::encoding

// Blanks as the HTTP layer's files skip them in header lines and schemes
// (which compare without ASCII letter case: text/ascii.h).
#pragma once

#include <string_view>

namespace kestrove::http {

inline bool is_http_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

inline std::string_view trim_blanks(std::string_view text)
{
    while (!text.empty() && is_http_blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_http_blank(text.back())) text.remove_suffix(1);
    return text;
}

}  // namespace kestrove::http

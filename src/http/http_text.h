// ASCII helpers shared by the HTTP layer's files: header names, schemes and
// charset labels compare without ASCII letter case.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>

namespace kestrove::http {

inline std::string ascii_lower(std::string_view text)
{
    std::string lower(text);
    std::ranges::transform(lower, lower.begin(), [](char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; });
    return lower;
}

inline std::string ascii_upper(std::string_view text)
{
    std::string upper(text);
    std::ranges::transform(upper, upper.begin(), [](char c) { return c >= 'a' && c <= 'z' ? char(c - 32) : c; });
    return upper;
}

inline bool is_http_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

inline std::string_view trim_blanks(std::string_view text)
{
    while (!text.empty() && is_http_blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_http_blank(text.back())) text.remove_suffix(1);
    return text;
}

}  // namespace kestrove::http

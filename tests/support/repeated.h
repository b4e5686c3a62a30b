// A text made of one piece over and over: the long texts a server may serve.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kestrove::testing {

inline std::string repeated(std::size_t count, std::string_view piece)
{
    std::string text;
    text.reserve(count * piece.size());
    for (std::size_t i = 0; i < count; ++i) text += piece;
    return text;
}

}  // namespace kestrove::testing

// The MIME type of an answer as browsers read it from Content-Type: each
// value parsed the WHATWG way, and one MIME type (with the charset it keeps)
// chosen from all the values of all the answer's Content-Type headers.
// Header bytes stand for the code points U+0000 to U+00FF, one each.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kestrove::http {

struct MimeType {
    std::string type;     // ASCII lower case
    std::string subtype;  // ASCII lower case
    // In the order given, names in ASCII lower case; a name given again
    // keeps its first value.
    std::vector<std::pair<std::string, std::string>> parameters;

    std::string essence() const { return type + "/" + subtype; }
    const std::string* parameter(std::string_view name) const;

    friend bool operator==(const MimeType&, const MimeType&) = default;
};

// One MIME type; nothing when the type or subtype is missing or not a token.
std::optional<MimeType> parse_mime_type(std::string_view text);

// The MIME type of an answer, given the values of its Content-Type headers
// joined by ", " (an answer without one gives the empty text); nothing when
// no value names one.
std::optional<MimeType> extract_mime_type(std::string_view content_type);

// The charset label of that MIME type, when it has one.
std::optional<std::string> content_type_charset(std::string_view content_type);

}  // namespace kestrove::http

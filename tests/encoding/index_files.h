// The standard's index files and encodings.json as the project ships them
// (src/encoding/indexes), read by the tests on their own, apart from the
// build's table generator.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace kestrove::testing {

// Pointer to code point, from index-NAME.txt.
std::map<std::uint32_t, char32_t> read_index(const std::string& name);

struct LabelledEncoding {
    std::string name;
    std::vector<std::string> labels;
};
// Every encoding of encodings.json with its labels, in the file's order.
std::vector<LabelledEncoding> read_encodings_json();

// The code point as UTF-8.
std::string utf8_of(char32_t code);

// Bytes shown as hexadecimal pairs, for failure messages.
std::string hex_bytes(const std::string& bytes);

}  // namespace kestrove::testing

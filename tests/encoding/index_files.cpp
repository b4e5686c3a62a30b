/*
 * Reads the encoding index files and encodings.json from the source tree that KESTROVE_SOURCE_DIR
 * names, and renders code points and bytes for comparisons and failure messages. read_index turns
 * one index file into a map from pointer to code point, and read_encodings_json gives each
 * encoding's name and labels in file order. Both readers throw when the variable is unset; no
 * state is shared between calls.
 */
#include "index_files.h"

#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "temp_dir.h"
#include "text/unicode.h"

namespace kestrove::testing {
namespace {

std::filesystem::path index_folder()
{
    const char* source = std::getenv("KESTROVE_SOURCE_DIR");
    if (source == nullptr) throw std::runtime_error("KESTROVE_SOURCE_DIR is not set");
    return std::filesystem::path(source) / "src/encoding/indexes";
}

// Only spaces and tabs are stripped from either end; other whitespace stays.
std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

}  // namespace

std::map<std::uint32_t, char32_t> read_index(const std::string& name)
{
    const std::string text = read_file(index_folder() / ("index-" + name + ".txt"));
    std::map<std::uint32_t, char32_t> index;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string_view line(text.data() + start, end - start);
        // The last line needs no newline: end becomes the text's size, and start then passes it,
        // which ends the loop.
        start = end + 1;
        if (line.empty() || line.front() == '#') continue;
        // A line holds the pointer, a tab and the code point in 0x hex, with anything after a
        // second tab ignored, so "7182\t0xFE10\t..." gives index[7182] = 0xFE10. A later line for
        // the same pointer overwrites an earlier one.
        const std::size_t tab = line.find('\t');
        const std::size_t second_tab = line.find('\t', tab + 1);
        const std::string_view pointer_text = trimmed(line.substr(0, tab));
        std::string_view code_text = trimmed(line.substr(tab + 1, second_tab - tab - 1));
        if (!code_text.starts_with("0x")) throw std::runtime_error("index-" + name + ": bad line");
        code_text.remove_prefix(2);
        std::uint32_t pointer = 0;
        std::uint32_t code = 0;
        std::from_chars(pointer_text.data(), pointer_text.data() + pointer_text.size(), pointer);
        std::from_chars(code_text.data(), code_text.data() + code_text.size(), code, 16);
        index[pointer] = code;
    }
    return index;
}

std::vector<LabelledEncoding> read_encodings_json()
{
    // The file is a list of groups of {"labels": [...], "name": "..."}: its
    // strings in order are enough.
    const std::string text = read_file(index_folder() / "encodings.json");
    std::vector<std::string> strings;
    // Quotes are matched pairwise with no escape handling, so each string runs to the next quote;
    // keys and values are collected alike, in order.
    for (std::size_t at = text.find('"'); at != std::string::npos; at = text.find('"', at + 1)) {
        const std::size_t end = text.find('"', at + 1);
        strings.push_back(text.substr(at + 1, end - at - 1));
        at = end;
    }
    std::vector<LabelledEncoding> encodings;
    std::vector<std::string> labels;
    bool in_labels = false;
    // A group's strings run "labels", the labels, "name", the name, so
    // ["labels","a","b","name","X"] gives X with labels a and b. A "heading" key and its value end
    // any label list without adding an encoding.
    for (std::size_t i = 0; i < strings.size(); ++i) {
        if (strings[i] == "labels") {
            in_labels = true;
            labels.clear();
        } else if (strings[i] == "name") {
            in_labels = false;
            encodings.push_back({strings[++i], labels});
        } else if (strings[i] == "heading") {
            ++i;
            in_labels = false;
        } else if (in_labels) {
            labels.push_back(strings[i]);
        }
    }
    return encodings;
}

std::string utf8_of(char32_t code)
{
    std::string out;
    append_utf8(out, code);
    return out;
}

// Each byte becomes two uppercase hex digits, with pairs separated by one space: bytes A6 D9 give
// "A6 D9", and an empty input gives an empty string.
std::string hex_bytes(const std::string& bytes)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    for (const unsigned char byte : bytes) {
        if (!out.empty()) out += ' ';
        out += digits[byte >> 4];
        out += digits[byte & 15];
    }
    return out;
}

}  // namespace kestrove::testing

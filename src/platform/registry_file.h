// The registry's stand-in: the keys and values of a Windows Registry Editor
// 5.00 export. Malformed lines are skipped; nothing here ever fails.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry.h"

namespace kestrove::platform {

// The registry's value types as Windows numbers them.
inline constexpr std::uint32_t reg_sz = 1;
inline constexpr std::uint32_t reg_expand_sz = 2;
inline constexpr std::uint32_t reg_binary = 3;
inline constexpr std::uint32_t reg_dword = 4;
inline constexpr std::uint32_t reg_multi_sz = 7;

struct RegistryValue {
    std::uint32_t type = reg_binary;
    std::vector<std::uint8_t> data;  // the bytes as RegQueryValueExW returns them
};

// Value names are stored lower-cased; the default value has the empty name.
using RegistryValues = std::map<std::string, RegistryValue>;

class RegistryFile {
public:
    // `bytes` is the whole file: UTF-16LE with its BOM as regedit writes it,
    // or UTF-8 (with or without BOM). A file without the 5.00 header is empty.
    static RegistryFile parse(std::string_view bytes);

    // The values of the key; an empty set for a key that exists only as the
    // parent of others; nothing when the key is not there.
    std::optional<RegistryValues> key(RegistryHive hive, std::string_view path) const;

    std::size_t key_count() const { return keys_.size(); }

private:
    // "<hive>\\<lower-cased path>" -> values
    std::map<std::string, RegistryValues> keys_;
};

// The value as text: REG_SZ and REG_EXPAND_SZ as stored, REG_MULTI_SZ with its
// parts joined by line feeds; trailing NULs removed; other types give nothing.
std::optional<std::string> registry_value_text(const RegistryValue& value);
// A REG_DWORD of exactly four bytes; anything else gives nothing.
std::optional<std::uint32_t> registry_value_dword(const RegistryValue& value);

}  // namespace kestrove::platform

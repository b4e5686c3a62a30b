// Reading the Windows registry. Here the registry is a Registry Editor 5.00
// export file named by KESTROVE_REGISTRY_FILE; none means an empty registry.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace kestrove::platform {

enum class RegistryHive { local_machine, current_user, classes_root };

// A key opened for reading (KEY_READ), closed when it goes.
class RegistryKey {
public:
    // Key names compare without letter case; the path uses backslashes.
    static std::optional<RegistryKey> open(RegistryHive hive, std::string_view path);

    // The value as text: REG_SZ and REG_EXPAND_SZ as stored (nothing
    // expanded), REG_MULTI_SZ with its parts joined by line feeds; trailing
    // NULs removed, invalid UTF-16 replaced by U+FFFD. Any other type, or a
    // missing value, gives nothing. An empty name reads the default value.
    std::optional<std::string> read_text(std::string_view value_name) const;
    // A REG_DWORD value (four bytes, little-endian as stored); any other
    // type or size, or a missing value, gives nothing.
    std::optional<std::uint32_t> read_dword(std::string_view value_name) const;

    RegistryKey(RegistryKey&&) noexcept;
    RegistryKey& operator=(RegistryKey&&) noexcept;
    ~RegistryKey();

    struct Data;

private:
    explicit RegistryKey(std::shared_ptr<const Data> data);
    std::shared_ptr<const Data> data_;
};

}  // namespace kestrove::platform

// Any bytes as a registry export: parsing and reading never crash.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/registry_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using kestrove::platform::RegistryHive;
    // The parse result is queried whatever the bytes held, so lookups also run over partial or
    // empty registries.
    const auto registry =
        kestrove::platform::RegistryFile::parse(std::string_view(reinterpret_cast<const char*>(data), size));
    // Every hive is crossed with fixed paths, including the empty path and one containing a space,
    // to exercise key lookup.
    for (auto hive : {RegistryHive::local_machine, RegistryHive::current_user, RegistryHive::classes_root}) {
        for (std::string_view path : {"", "Software", "Software\\K", "redm\\shell\\open\\command",
                                      "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\TeamSpeak 3 Client"}) {
            // Each value found is converted to text and discarded, so the conversion runs on every
            // value type the parser can produce.
            if (const auto values = registry.key(hive, path))
                for (const auto& [name, value] : *values) (void)kestrove::platform::registry_value_text(value);
        }
    }
    return 0;
}

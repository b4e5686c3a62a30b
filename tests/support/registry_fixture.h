// A registry for one test: a Registry Editor 5.00 file in a temporary
// folder, named by KESTROVE_REGISTRY_FILE while the fixture lives.
#pragma once

#include <string>
#include <string_view>

#include "env_override.h"
#include "temp_dir.h"

namespace kestrove::testing {

class RegistryFixture {
public:
    enum class Encoding { utf16le_bom, utf8, utf8_bom };

    RegistryFixture();

    // Writes `text` (UTF-8 here; line feeds become CR LF as regedit writes
    // them) as the whole registry file. The header line is not added.
    void write(std::string_view text, Encoding encoding = Encoding::utf16le_bom);
    // Writes the header line followed by `body`.
    void write_export(std::string_view body, Encoding encoding = Encoding::utf16le_bom);

    // A text as regedit writes a REG_EXPAND_SZ or REG_MULTI_SZ: UTF-16LE
    // bytes in hex, comma separated; `text` may hold NULs.
    static std::string hex_utf16(std::u16string_view text);
    // `text` inside double quotes with regedit's escapes.
    static std::string quoted(std::string_view text);

    const std::string& file() const { return file_; }

private:
    TempDir dir_;
    EnvOverride env_;
    std::string file_;
};

}  // namespace kestrove::testing

/*
 * Finds the TeamSpeak 3 client and the SaltyChat plugin by reading the registry and the disk.
 * detect_teamspeak first tries four uninstall keys in order and takes the first whose
 * InstallLocation holds the 64-bit client. Only then does it probe the usual program-files
 * folders, reading a found client's version from its version-information block through
 * file_version_of and query_version_string. detect_saltychat looks for one of three plugin
 * libraries in the TeamSpeak plugins folder and takes the version text from a file beside them.
 */
#include "installer/voice_detection.h"

#include <algorithm>
#include <array>
#include <vector>

#include "platform/env.h"
#include "platform/file.h"
#include "platform/registry.h"
#include "platform/version_info.h"
#include "records/paths.h"
#include "text/ascii.h"
#include "text/unicode.h"

namespace kestrove {
namespace {

namespace fs = std::filesystem;
using platform::RegistryHive;

// A registry hive and the key path under it.
struct UninstallPlace {
    RegistryHive hive;
    const char* key;
};

// Searched in this order: machine-wide native view, machine-wide 32-bit view, then the same two
// under the current user; the first usable entry wins.
constexpr std::array<UninstallPlace, 4> uninstall_places{{
    {RegistryHive::local_machine, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\TeamSpeak 3 Client"},
    {RegistryHive::local_machine, "SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\TeamSpeak 3 Client"},
    {RegistryHive::current_user, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\TeamSpeak 3 Client"},
    {RegistryHive::current_user, "SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\TeamSpeak 3 Client"},
}};

constexpr const char* client_64 = "ts3client_win64.exe";
constexpr const char* client_32 = "ts3client_win32.exe";

// A path that cannot be examined counts as not existing.
bool exists_on_disk(const fs::path& path)
{
    std::error_code error;
    return fs::exists(path, error) && !error;
}

// An unset variable gives the fallback; a set but empty one gives an empty path.
fs::path env_folder(const char* name, const char* fallback)
{
    const auto value = platform::env_var(name);
    return fs::path(value ? *value : std::string(fallback));
}

// Drops every leading and trailing quote, not just one pair: "\"C:\\TS3\"" becomes C:\TS3, and a
// text made only of quotes, or an empty one, becomes empty.
std::string strip_outer_quotes(std::string text)
{
    const std::size_t first = text.find_first_not_of('"');
    if (first == std::string::npos) return {};
    const std::size_t last = text.find_last_not_of('"');
    return text.substr(first, last - first + 1);
}

// A key without InstallLocation, or one whose folder lacks the 64-bit client, is skipped and the
// next place is tried; a missing DisplayVersion only leaves the version empty. When no place
// qualifies, nothing is returned and detect_teamspeak falls back to probing folders.
std::optional<InstallStatus> teamspeak_from_registry()
{
    for (const auto& place : uninstall_places) {
        const auto key = platform::RegistryKey::open(place.hive, place.key);
        if (!key) continue;
        const auto location = key->read_text("InstallLocation");
        const auto version = key->read_text("DisplayVersion");
        if (!location) continue;
        const fs::path executable = fs::path(strip_outer_quotes(*location)) / client_64;
        if (exists_on_disk(executable)) return InstallStatus{true, version.value_or(""), executable};
    }
    return std::nullopt;
}

// Tries the sub-blocks in the given order and returns the first one that gives a nonempty text.
std::optional<std::string> first_text(std::span<const std::byte> block, std::initializer_list<std::string> sub_blocks)
{
    for (const auto& sub_block : sub_blocks)
        if (auto text = query_version_string(block, sub_block)) return text;
    return std::nullopt;
}

}  // namespace

std::optional<std::string> query_version_string(std::span<const std::byte> block, std::string_view sub_block)
{
    const std::byte* value = nullptr;
    std::uint32_t length = 0;
    // length counts 16-bit units, so the text spans 2 * length bytes; a length of 0 or a null
    // value counts as missing.
    if (!platform::query_version_value(block, sub_block, value, length) || value == nullptr || length == 0)
        return std::nullopt;
    std::u16string units = utf16_units({reinterpret_cast<const char*>(value), std::size_t{2} * length});
    // find returns npos when there is no NUL, and min then keeps the full size; with a NUL at
    // index 5, the text keeps its first five units.
    units.resize(std::min(units.size(), units.find(u'\0')));
    std::string text = utf16_to_utf8(units);
    if (text.empty()) return std::nullopt;
    return text;
}

std::string file_version_of(const fs::path& executable)
{
    const std::uint32_t size = platform::file_version_info_size(executable);
    // A size of zero gives an empty version without reading the block.
    if (size == 0) return {};
    std::vector<std::byte> block(size);
    if (!platform::file_version_info(executable, block)) return {};

    const std::byte* translation = nullptr;
    std::uint32_t translation_length = 0;
    // The translation entry's first four bytes hold a little-endian language and code page: bytes
    // 12 34 56 78 give language 0x3412 and code page 0x7856, and the table name is their four hex
    // digits each, in that order.
    if (platform::query_version_value(block, "\\VarFileInfo\\Translation", translation, translation_length) &&
        translation != nullptr && translation_length >= 4) {
        const auto language = static_cast<std::uint16_t>(std::to_integer<unsigned>(translation[0]) |
                                                          (std::to_integer<unsigned>(translation[1]) << 8));
        const auto code_page = static_cast<std::uint16_t>(std::to_integer<unsigned>(translation[2]) |
                                                           (std::to_integer<unsigned>(translation[3]) << 8));
        const std::string table = "\\StringFileInfo\\" + hex_digits(language, 4) + hex_digits(code_page, 4) + "\\";
        if (auto text = first_text(block, {table + "ProductVersion", table + "FileVersion"})) return *text;
    }
    // Used when there is no translation entry or its table gives no text.
    return first_text(block, {"\\StringFileInfo\\040904b0\\ProductVersion", "\\StringFileInfo\\040904E4\\ProductVersion",
                              "\\StringFileInfo\\040904b0\\FileVersion"})
        .value_or("");
}

InstallStatus detect_teamspeak()
{
    if (auto found = teamspeak_from_registry()) return *found;

    // Unset variables fall back to the usual folder names.
    const fs::path program_files = env_folder("PROGRAMFILES", "C:\\Program Files");
    const fs::path program_files_x86 = env_folder("PROGRAMFILES(X86)", "C:\\Program Files (x86)");
    // The 64-bit client is tried in both folders before the 32-bit client, which is looked for
    // only in the x86 folder.
    const std::array<fs::path, 3> candidates{
        program_files / "TeamSpeak 3 Client" / client_64,
        program_files_x86 / "TeamSpeak 3 Client" / client_64,
        program_files_x86 / "TeamSpeak 3 Client" / client_32,
    };
    for (const auto& candidate : candidates)
        if (exists_on_disk(candidate)) return InstallStatus{true, file_version_of(candidate), candidate};
    // A default InstallStatus: not installed, empty version, no path.
    return {};
}

InstallStatus detect_saltychat()
{
    const fs::path plugins = ts3_plugins_dir();
    // The first library name present wins, in this order.
    for (const char* library : {"saltychat_win64.dll", "saltychat_win32.dll", "saltychat.dll"}) {
        const fs::path path = plugins / library;
        if (!exists_on_disk(path)) continue;
        std::string version;
        // A missing or unreadable version file still reports the plugin as installed, with an
        // empty version.
        if (const auto content = platform::read_utf8_file(plugins / "saltychat.version")) version = trim_unicode(*content);
        return InstallStatus{true, std::move(version), path};
    }
    return {};
}

}  // namespace kestrove

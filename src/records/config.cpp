/*
 * Builds the launcher configuration, either from fixed defaults drawn from the settings constants
 * or from a config.json read field by field through the JSON reader. Each record reader gives
 * read_record_into a FieldSpec table and a lambda that receives the index of the field being read.
 * load_config looks for the file beside the executable. load_config_file falls back to the
 * defaults when the file is missing, unreadable or invalid, and logs the last two cases.
 */
#include "records/config.h"

#include "default_settings.h"
#include "json/json_reader.h"
#include "log/log.h"
#include "platform/env.h"
#include "platform/file.h"

namespace kestrove {
namespace {

using json::FieldSpec;
using json::Reader;
using json::Result;
using json::assign;

// The parts are joined with no separator, so path must begin with '/' or be empty;
// https(site_host) yields only the scheme and host.
std::string https(std::string_view host, std::string_view path = {})
{
    return "https://" + std::string(host) + std::string(path);
}

constexpr FieldSpec package_info_fields[] = {{"version", true}, {"downloadUrl", true}, {"sha256", true}};

[[nodiscard]] Result<PackageInfo> read_package_info(Reader& reader)
{
    // The lambda gets the field's index in package_info_fields, so texts must keep that table's
    // order: 0 version, 1 downloadUrl, 2 sha256.
    return json::read_record_into<PackageInfo>(
        reader, {"struct PackageInfo", "struct PackageInfo with 3 elements", package_info_fields},
        [&](PackageInfo& package, std::size_t field) {
            std::string* const texts[] = {&package.version, &package.downloadUrl, &package.sha256};
            return assign(*texts[field], reader.read_string());
        });
}

// The order here fixes the indices that the lambda in read_launcher_config_value switches on.
constexpr FieldSpec launcher_config_fields[] = {
    {"teamSpeak", true}, {"saltyChat", true}, {"serverAddress", true}, {"teamSpeakHost", true},
    {"pureMode", true},  {"newsUrl", true},   {"siteUrl", true},       {"dashUrl", true},
    {"statsUrl", true},  {"updateUrl", true},
};

[[nodiscard]] Result<LauncherConfig> read_launcher_config_value(Reader& reader)
{
    return json::read_record_into<LauncherConfig>(
        reader, {"struct LauncherConfig", "struct LauncherConfig with 10 elements", launcher_config_fields},
        [&](LauncherConfig& config, std::size_t field) {
            // Fields 0, 1 and 4 are the only non-text fields, so they are handled before the text
            // table.
            if (field == 0) return assign(config.teamSpeak, read_package_info(reader));
            if (field == 1) return assign(config.saltyChat, read_package_info(reader));
            if (field == 4) return assign(config.pureMode, reader.read_u8());
            // Text fields are indexed by field - 2, so the nullptr in slot 2 stands for pureMode
            // (field 4), which is handled above. For example, field 5 (newsUrl) maps to texts[3].
            std::string* const texts[] = {&config.serverAddress, &config.teamSpeakHost, nullptr,
                                          &config.newsUrl,       &config.siteUrl,       &config.dashUrl,
                                          &config.statsUrl,      &config.updateUrl};
            return assign(*texts[field - 2], reader.read_string());
        });
}

}  // namespace

LauncherConfig default_config()
{
    using namespace settings;
    LauncherConfig config;
    config.teamSpeak = {"3.6.2", https(download_host, "/apps/TeamSpeak3-Client-win64-3.6.2.exe"),
                        std::string(teamspeak_sha256)};
    config.saltyChat = {"4.1.0", https(download_host, "/apps/SaltyChat_4.1.0.ts3_plugin"),
                        std::string(saltychat_sha256)};
    // The game host gets port 30120 appended.
    config.serverAddress = std::string(game_host) + ":30120";
    config.teamSpeakHost = std::string(teamspeak_host);
    config.pureMode = 0;
    config.newsUrl = https(site_host, "/launcher/news.json");
    config.siteUrl = https(site_host);
    config.dashUrl = https(dash_host, "/scoreboard");
    config.statsUrl = https(dash_host, "/backend/player/characters.php");
    config.updateUrl = https(site_host, "/launcher/version.json");
    return config;
}

std::expected<LauncherConfig, std::string> read_launcher_config(std::string_view text)
{
    return json::read_document<LauncherConfig>(text, read_launcher_config_value);
}

std::filesystem::path config_folder(const std::optional<std::filesystem::path>& executable)
{
    // A bare file name has no parent, so it falls through to the current folder.
    if (executable && executable->has_parent_path()) return executable->parent_path();
    std::error_code error;
    auto current = std::filesystem::current_path(error);
    // If the current folder cannot be read either, the relative "." is used.
    if (!error) return current;
    return ".";
}

LauncherConfig load_config_file(const std::filesystem::path& file)
{
    std::error_code error;
    // With an error_code, status does not throw. A failed status or a missing file gives the
    // defaults without a log line, unlike the two cases below.
    const auto status = std::filesystem::status(file, error);
    if (error || !std::filesystem::exists(status)) return default_config();

    auto text = platform::read_utf8_file(file);
    if (!text) {
        log_line("Falha ao ler config.json: " + text.error() + ". Usando padrões.");
        return default_config();
    }
    auto config = read_launcher_config(*text);
    if (!config) {
        // Nothing of an invalid file is used, not even its valid fields.
        log_line("config.json inválido: " + config.error() + ". Usando padrões.");
        return default_config();
    }
    log_line("Usando config.json externo.");
    return std::move(*config);
}

LauncherConfig load_config()
{
    // When current_exe gives nothing, config_folder chooses the current folder instead.
    return load_config_file(config_folder(platform::current_exe()) / "config.json");
}

}  // namespace kestrove

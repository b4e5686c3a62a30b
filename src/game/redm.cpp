/*
 * Locates the RedM executable, stores a path the player typed, and launches the game connected to
 * a server. find_redm_exe tries, in order, the saved path file, RedM.exe beside and then inside
 * the registry's last-run folder, the program named by the redm link handler under the current
 * user and then the classes root, and finally RedM.exe in RedM's data folder; the first that
 * exists and is not a folder wins. save_redm_path writes the file the first step reads, and
 * start_redm calls find_redm_exe afresh on each launch, so a newly saved path is used at the next
 * PLAY.
 */
#include "game/redm.h"

#include <string_view>
#include <system_error>
#include <vector>

#include "log/log.h"
#include "platform/env.h"
#include "platform/file.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "platform/whole_file.h"
#include "records/paths.h"
#include "text/ascii.h"
#include "text/unicode.h"

namespace kestrove {
namespace {

namespace fs = std::filesystem;
using platform::RegistryHive;
using platform::RegistryKey;

constexpr std::string_view redm_not_found =
    "RedM não encontrado. Instale pelo site oficial ou informe o caminho manualmente.";

// A folder never counts as the executable: PLAY could only fail on it, and
// the RedM dialog, which lets the player name the right file, would stay hidden.
bool is_existing_file(const fs::path& path)
{
    // An error from status, such as denied access, counts as no file instead of throwing.
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    return !error && fs::exists(status) && !fs::is_directory(status);
}

// Empty when the key cannot be opened; otherwise read_text's result is passed through unchanged.
std::optional<std::string> read_registry_text(RegistryHive hive, std::string_view key, std::string_view value)
{
    const auto opened = RegistryKey::open(hive, key);
    if (!opened) return std::nullopt;
    return opened->read_text(value);
}

// Length of the UTF-8 white space character at the start of `text`, or 0.
std::size_t white_space_length(std::string_view text)
{
    // UTF-8 spellings of the non-ASCII white space code points, each matched as a byte prefix, so
    // the caller skips its full length of two or three bytes.
    static constexpr std::string_view wide_spaces[] = {
        "\u0085", "\u00A0", "\u1680", "\u2000", "\u2001", "\u2002", "\u2003", "\u2004", "\u2005", "\u2006",
        "\u2007", "\u2008", "\u2009", "\u200A", "\u2028", "\u2029", "\u202F", "\u205F", "\u3000",
    };
    if (text.empty()) return 0;
    const char first = text.front();
    // The range 0x09 to 0x0D covers tab, line feed, vertical tab, form feed and carriage return,
    // each one byte.
    if (first == ' ' || (first >= '\t' && first <= '\r')) return 1;
    for (std::string_view space : wide_spaces)
        if (text.starts_with(space)) return space.size();
    return 0;
}

// The program of a link command: the quoted text when it begins with a
// quote, else its first word.
std::string program_of_command(std::string_view raw)
{
    const std::string command = trim_unicode(raw);
    std::string_view rest = command;
    if (rest.starts_with('"')) {
        rest.remove_prefix(1);
        // With no closing quote, find gives npos and everything after the opening quote is kept;
        // "\"C:\\Games\\RedM.exe\" -url %1" gives C:\Games\RedM.exe.
        return std::string(rest.substr(0, rest.find('"')));
    }
    // Scans to the first white space of any kind, so an unquoted path that contains a blank is cut
    // at that blank.
    std::size_t end = 0;
    while (end < rest.size() && white_space_length(rest.substr(end)) == 0) ++end;
    return std::string(rest.substr(0, end));
}

std::optional<fs::path> saved_redm_path()
{
    const auto text = platform::read_utf8_file(redm_path_file());
    if (!text) return std::nullopt;
    // The file's text is trimmed, so a line end added by hand does not become part of the path.
    return fs::path(trim_unicode(*text));
}

bool ends_with_exe(std::string_view path)
{
    // Only the last four bytes are compared, ignoring ASCII case: "RedM.EXE" passes, and a text
    // shorter than four bytes fails.
    return path.size() >= 4 && equals_ignoring_ascii_case(path.substr(path.size() - 4), ".exe");
}

}  // namespace

std::optional<fs::path> redm_dir_from_registry()
{
    const auto location = read_registry_text(RegistryHive::current_user, "Software\\CitizenFX\\RedM", "Last Run Location");
    if (!location) return std::nullopt;
    std::string folder = trim_unicode(*location);
    // Either separator: a trailing one would make the folder its own parent.
    while (!folder.empty() && (folder.back() == '\\' || folder.back() == '/')) folder.pop_back();
    std::error_code error;
    // A folder that no longer exists is treated the same as a missing registry value.
    if (folder.empty() || !fs::exists(fs::path(folder), error)) return std::nullopt;
    return fs::path(folder);
}

std::optional<fs::path> find_redm_exe()
{
    // A saved path wins over every other place, so the player's chosen copy is the one started; a
    // saved path that no longer names a file falls through to the next step.
    if (auto saved = saved_redm_path(); saved && is_existing_file(*saved)) return saved;

    if (auto dir = redm_dir_from_registry()) {
        // The parent is tried first: for a last-run folder C:\RedM\RedM.app, C:\RedM\RedM.exe is
        // checked before C:\RedM\RedM.app\RedM.exe.
        if (dir->has_parent_path())
            if (fs::path beside = dir->parent_path() / "RedM.exe"; is_existing_file(beside)) return beside;
        if (fs::path inside = *dir / "RedM.exe"; is_existing_file(inside)) return inside;
    }

    const std::pair<RegistryHive, std::string_view> link_commands[] = {
        {RegistryHive::current_user, "Software\\Classes\\redm\\shell\\open\\command"},
        {RegistryHive::classes_root, "redm\\shell\\open\\command"},
    };
    for (const auto& [hive, key] : link_commands) {
        // The empty value name reads the key's default value, which holds the link's command line.
        const auto command = read_registry_text(hive, key, "");
        if (!command) continue;
        const std::string program = program_of_command(*command);
        if (!program.empty() && is_existing_file(program)) return fs::path(program);
    }

    if (fs::path data_copy = redm_data_dir() / "RedM.exe"; is_existing_file(data_copy)) return data_copy;
    return std::nullopt;
}

std::expected<void, std::string> save_redm_path(std::string_view typed)
{
    std::string path = trim_unicode(typed);
    // Strips all leading and trailing quotes: "\"C:\\RedM\\RedM.exe\"" gives C:\RedM\RedM.exe, and
    // a text of quotes only becomes empty and then fails the .exe test.
    const std::size_t first = path.find_first_not_of('"');
    path = first == std::string::npos ? std::string() : path.substr(first, path.find_last_not_of('"') - first + 1);

    if (!ends_with_exe(path) || !is_existing_file(path))
        return std::unexpected(std::string("Caminho inválido: aponte para o RedM.exe."));
    std::error_code ignored;
    // A failure to create the folder is not reported here; only the write's own result decides the
    // outcome.
    fs::create_directories(app_dir(), ignored);
    // Written whole, with no line end.
    if (auto written = platform::write_whole_file(redm_path_file(), path, {.mode = 0666}); !written)
        return std::unexpected("Falha ao salvar caminho: " + written.error());
    log_line("Caminho manual do RedM salvo: " + path);
    return {};
}

std::expected<void, std::string> start_redm(const LauncherConfig& config)
{
    const auto exe = find_redm_exe();
    if (!exe) return std::unexpected(std::string(redm_not_found));
    std::vector<std::string> arguments;
    std::string pure_text;
    // Only modes 1 to 4 add a flag; any other value, such as 0, starts RedM without one. pure_text
    // just rebuilds the same command line for the log.
    if (config.pureMode >= 1 && config.pureMode <= 4) {
        arguments.push_back("-pure_" + std::to_string(config.pureMode));
        pure_text = arguments.back() + " ";
    }
    arguments.push_back("+connect");
    arguments.push_back(config.serverAddress);
    const auto started = platform::spawn_detached(*exe, arguments);
    if (!started) return std::unexpected("Falha ao iniciar o RedM: " + started.error());
    log_line("RedM iniciado: " + exe->string() + " " + pure_text + "+connect " + config.serverAddress);
    return {};
}

}  // namespace kestrove

// The SaltyChat plugin: downloaded, its "plugins/" entries written into the
// TeamSpeak 3 plugins folder, the version marker written, the result checked.
#include <algorithm>
#include <optional>
#include <set>
#include <vector>

#include "installer/process_control.h"
#include "installer/voice_detection.h"
#include "installer/voice_install_steps.h"
#include "log/log.h"
#include "platform/contained_folder.h"
#include "platform/env.h"
#include "platform/random_access_file.h"
#include "records/paths.h"
#include "text/ascii.h"

namespace kestrove {
namespace {

namespace fs = std::filesystem;

// Compared ignoring ASCII case, after backslashes have been turned into slashes.
constexpr std::string_view plugins_prefix = "plugins/";

// Entry bytes go into a file of their own beside the target; the target itself is
// replaced only once the whole entry has passed its checksum.
class ContainedFileSink final : public zip::Sink {
public:
    // Holds a reference only, so the ContainedFile must outlive the sink.
    explicit ContainedFileSink(platform::ContainedFile& file) : file_(file) {}
    bool write(std::span<const std::uint8_t> bytes) override
    {
        auto written = file_.write(bytes);
        // The file's own error is kept so the caller can tell a failed write from a failed read of
        // the archive.
        if (!written) error = written.error();
        return static_cast<bool>(written);
    }
    std::optional<std::string> error;

private:
    platform::ContainedFile& file_;
};

bool starts_with_plugins(std::string_view name)
{
    return name.size() >= plugins_prefix.size() &&
           equals_ignoring_ascii_case(name.substr(0, plugins_prefix.size()), plugins_prefix);
}

// A leading slash (also "\\server\share" once backslashes are turned) or a
// drive letter: never a name inside an archive.
bool absolute_or_drive(std::string_view name)
{
    // Catches "C:x" and "c:/x". A name starting with '/' includes "//server/share".
    const bool drive = name.size() >= 2 && name[1] == ':' &&
                       ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'));
    return name.starts_with('/') || drive;
}

bool suspicious(std::string_view name)
{
    // Any ".." anywhere is rejected, even inside "a..b", as is a colon or a NUL in any part of the
    // name.
    return name.find("..") != std::string_view::npos || name.find(':') != std::string_view::npos ||
           name.find('\0') != std::string_view::npos;
}

// The folder parts after "plugins/" and the file name; empty and "." parts say nothing.
std::vector<std::string> path_parts(std::string_view rest)
{
    // For example, "sub//./x.dll" gives "sub" and "x.dll". An empty rest gives no parts, which the
    // caller rejects. Looping while start <= size handles the piece after the last slash, and
    // start = end + 1 past the end stops the loop.
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= rest.size()) {
        std::size_t end = rest.find('/', start);
        if (end == std::string_view::npos) end = rest.size();
        const std::string_view part = rest.substr(start, end - start);
        if (!part.empty() && part != ".") parts.emplace_back(part);
        start = end + 1;
    }
    return parts;
}

[[nodiscard]] std::expected<void, std::string> write_version_marker(const fs::path& plugins, std::string_view version)
{
    // The marker goes through a contained file and a commit under its final name, like the
    // extracted entries.
    auto folder = platform::ContainedFolder::open(plugins);
    if (!folder) return std::unexpected(folder.error());
    auto file = folder->create_file();
    if (!file) return std::unexpected(file.error());
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(version.data());
    if (auto written = file->write({bytes, version.size()}); !written) return written;
    return file->commit("saltychat.version");
}

}  // namespace

std::expected<void, std::string> extract_plugin_package(const zip::Archive& package, const fs::path& base)
{
    // Opened only when the first plugin entry arrives, so an archive with no such entry creates no
    // folder.
    std::optional<platform::ContainedFolder> plugins;
    // What an install that crashed left in a folder goes before it is written again.
    std::set<std::vector<std::string>> swept;
    // Entries are handled in archive order. The first failure returns at once and leaves the
    // entries already committed in place.
    for (std::size_t index = 0; index < package.entries().size(); ++index) {
        auto reader = package.open_entry(index);
        if (!reader) return std::unexpected("Erro ao ler entrada ZIP: " + reader.error());
        const std::string& stored = reader->entry().name;
        // Folder entries are skipped because folders are created from the file paths.
        if (stored.ends_with('/') || stored.ends_with('\\')) continue;

        std::string name = stored;
        std::replace(name.begin(), name.end(), '\\', '/');
        if (absolute_or_drive(name)) {
            log_line("Entrada ZIP suspeita ignorada: " + name);
            continue;
        }
        // Entries outside "plugins/" are dropped without a log line; only malformed names are
        // logged.
        if (!starts_with_plugins(name)) continue;
        std::vector<std::string> parts = path_parts(std::string_view(name).substr(plugins_prefix.size()));
        // The suspicious check runs on the whole converted name, not only on the part after the
        // prefix.
        if (suspicious(name) || parts.empty()) {
            log_line("Entrada ZIP suspeita ignorada: " + name);
            continue;
        }
        // The last part is the file name. The remaining parts are subfolders, and none means the
        // plugins folder itself.
        const std::string file_name = std::move(parts.back());
        parts.pop_back();

        if (!plugins) {
            auto opened = platform::ContainedFolder::open(base / "plugins");
            if (!opened) return std::unexpected("Falha ao criar diretório: " + opened.error());
            plugins = std::move(*opened);
        }
        auto folder = plugins->subfolder(parts);
        if (!folder) return std::unexpected("Falha ao criar diretório: " + folder.error());
        // Leftovers are removed only the first time each distinct subfolder is used. Files this
        // run already committed there are therefore kept.
        if (swept.insert(parts).second) folder->remove_leftovers();
        auto file = folder->create_file();
        if (!file) return std::unexpected("Falha ao escrever '" + name + "': " + file.error());
        ContainedFileSink sink(*file);
        if (auto read = reader->read_to(sink); !read) {
            // A write failure reported by the sink takes precedence over the reader's generic
            // error.
            if (sink.error) return std::unexpected("Falha ao escrever '" + name + "': " + *sink.error);
            return std::unexpected("Erro ao ler entrada ZIP: " + read.error());
        }
        if (auto committed = file->commit(file_name); !committed)
            return std::unexpected("Falha ao escrever '" + name + "': " + committed.error());
    }
    return {};
}

std::expected<void, std::string> install_saltychat(const LauncherConfig& config, const ProgressSink& progress,
                                                   const VoiceInstallOptions& options)
{
    log_line("Instalando SaltyChat...");
    if (!detect_teamspeak().installed) return std::unexpected(std::string("Instale o TeamSpeak antes do SaltyChat."));
    progress(0, "Preparando download do SaltyChat...");

    const fs::path package_path = download_dir() / "saltychat.ts3_plugin";
    if (auto downloaded = options.fetch(config.saltyChat, package_path, "Baixando SaltyChat", progress); !downloaded)
        return downloaded;

    // TeamSpeak is closed after the download and before extraction, so its clients release the
    // plugin files being replaced.
    close_teamspeak(options.close_pause, options.processes);
    progress(85, "Instalando plugin SaltyChat...");

    // The plugins folder is created first. Because entry names keep their "plugins/" prefix,
    // extraction works from its parent, `base`.
    const fs::path plugins = ts3_plugins_dir();
    std::error_code error;
    fs::create_directories(plugins, error);
    if (error)
        return std::unexpected("Falha ao criar diretório de plugins: " + platform::system_error_text(error.value()));
    if (!plugins.has_parent_path()) return std::unexpected(std::string("Caminho de plugins inválido."));
    const fs::path base = plugins.parent_path();

    auto file = platform::RandomAccessFile::open(package_path);
    if (!file) return std::unexpected("Falha ao abrir arquivo baixado: " + file.error());
    auto package = zip::Archive::open(zip::file_source(std::move(*file)));
    if (!package) return std::unexpected("Falha ao ler arquivo .ts3_plugin: " + package.error());
    if (auto extracted = extract_plugin_package(*package, base); !extracted) return extracted;

    if (auto marker = write_version_marker(plugins, config.saltyChat.version); !marker)
        return std::unexpected("Falha ao escrever marcador de versão: " + marker.error());

    // The install counts as done only when detection finds the plugin afterwards.
    if (!detect_saltychat().installed)
        return std::unexpected(std::string("Plugin SaltyChat não encontrado após instalação."));
    progress(100, "SaltyChat instalado!");
    log_line("SaltyChat instalado com sucesso.");
    return {};
}

}  // namespace kestrove

/*
 * Installs a newer launcher version in steps that must run in order. apply_update downloads the
 * file to the download folder, finds the running executable and its process id, and checks that
 * the executable's folder is writable. It then writes the update script and starts it, and the
 * first failing step ends the update with a message. UpdateSystem supplies the executable path,
 * process id and script start, and real() binds them to the platform functions. PendingUpdate
 * keeps the found manifest under a mutex, and is_newer_version compares version part lists.
 */
#include "update/self_update.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <utility>

#include "default_settings.h"
#include "installer/download.h"
#include "log/log.h"
#include "platform/env.h"
#include "platform/whole_file.h"
#include "records/paths.h"
#include "update/update_script.h"

namespace kestrove {
namespace {

namespace fs = std::filesystem;

}  // namespace

std::expected<void, std::string> apply_update(const VersionManifest& manifest, const ProgressSink& progress,
                                              const UpdateSystem& system)
{
    const fs::path folder = download_dir();
    // The manifest's version becomes part of the downloaded file's name next to the settings file
    // name.
    const fs::path target = folder / (std::string(settings::file_name) + "-" + manifest.version + ".exe");
    // The manifest's URL and sha256 are passed to download_file, and its error is returned
    // unchanged.
    if (auto downloaded = download_file(manifest.downloadUrl, target, manifest.sha256, "Baixando atualização", progress);
        !downloaded)
        return downloaded;
    // Progress is set to 90 once the download has succeeded.
    progress(90, "Aplicando atualização...");

    auto current = system.running_executable();
    if (!current) return std::unexpected("Exe atual não localizado: " + current.error());
    const unsigned pid = system.process_id();

    // A launcher in a folder it cannot write would quit into a copy that
    // fails and silently restart the old version: refuse while it still runs.
    const fs::path exe_folder = current->parent_path();
    // This runs before the script is written, so a failed probe leaves the running launcher
    // untouched.
    if (auto writable = platform::probe_writable_dir(exe_folder); !writable)
        return std::unexpected("Sem permissão de escrita na pasta do launcher (" + exe_folder.string() +
                               "): " + writable.error());

    const fs::path script = folder / "apply-update.cmd";
    // The script text is built from the process id, the downloaded file and the current executable
    // path.
    if (auto written = platform::write_whole_file(script, update_script_text(pid, target, *current), {.mode = 0666});
        !written)
        return std::unexpected("Falha ao criar script: " + written.error());

    // The script is started only after it has been written, and the same four values are passed
    // along.
    if (auto started = system.start_script({script, pid, target, *current}); !started)
        return std::unexpected("Falha ao agendar atualização: " + started.error());

    log_line("Atualização " + manifest.version + " baixada; launcher será reiniciado.");
    // Success means the script has been started; the update itself is carried out by that script.
    return {};
}

void PendingUpdate::set(VersionManifest manifest)
{
    std::lock_guard lock(mutex_);
    manifest_ = std::move(manifest);
}

std::optional<VersionManifest> PendingUpdate::get() const
{
    std::lock_guard lock(mutex_);
    return manifest_;
}

bool is_newer_version(const std::vector<std::uint32_t>& remote, const std::vector<std::uint32_t>& local)
{
    // The shorter list counts as padded with zeros, so 1.2 and 1.2.0 are equal and give false,
    // while 1.10 against 1.9 gives true because 10 > 9.
    const std::size_t parts = std::max(remote.size(), local.size());
    for (std::size_t i = 0; i < parts; ++i) {
        const std::uint32_t mine = i < local.size() ? local[i] : 0;
        const std::uint32_t theirs = i < remote.size() ? remote[i] : 0;
        if (theirs != mine) return theirs > mine;
    }
    return false;
}

UpdateSystem UpdateSystem::real()
{
    // Binds the three platform functions in the member order of UpdateSystem.
    return {platform::running_executable, platform::current_process_id, platform::start_update_script};
}

}  // namespace kestrove

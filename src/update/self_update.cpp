#include "update/self_update.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <memory>
#include <utility>

#include "app/startup.h"
#include "http/http.h"
#include "installer/download.h"
#include "log/log.h"
#include "platform/env.h"
#include "records/paths.h"
#include "records/version.h"
#include "update/update_script.h"
#include "window/ui_bridge.h"

namespace kestrove {
namespace {

namespace fs = std::filesystem;

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

std::expected<void, std::string> write_script(const fs::path& path, const std::string& text)
{
    errno = 0;
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
    if (!file) return std::unexpected(platform::system_error_text(errno));
    if (std::fwrite(text.data(), 1, text.size(), file.get()) != text.size())
        return std::unexpected(platform::system_error_text(errno ? errno : EIO));
    if (std::fclose(file.release()) != 0) return std::unexpected(platform::system_error_text(errno ? errno : EIO));
    return {};
}

std::expected<void, std::string> run_update_steps(const VersionManifest& manifest, const WeakWindow& window,
                                                  const UpdateSystem& system)
{
    const fs::path folder = download_dir();
    const fs::path target = folder / ("KestroveLauncher-" + manifest.version + ".exe");
    if (auto downloaded = download_file(manifest.downloadUrl, target, manifest.sha256, "Baixando atualização", window);
        !downloaded)
        return downloaded;
    post_progress(window, 90, "Aplicando atualização...");

    auto current = system.running_executable();
    if (!current) return std::unexpected("Exe atual não localizado: " + current.error());
    const unsigned pid = system.process_id();

    // A launcher in a folder it cannot write would quit into a copy that
    // fails and silently restart the old version: refuse while it still runs.
    const fs::path exe_folder = current->parent_path();
    if (auto writable = platform::probe_writable_dir(exe_folder); !writable)
        return std::unexpected("Sem permissão de escrita na pasta do launcher (" + exe_folder.string() +
                               "): " + writable.error());

    const fs::path script = folder / "apply-update.cmd";
    if (auto written = write_script(script, update_script_text(pid, target, *current)); !written)
        return std::unexpected("Falha ao criar script: " + written.error());

    if (auto started = system.start_script({script, pid, target, *current}); !started)
        return std::unexpected("Falha ao agendar atualização: " + started.error());

    log_line("Atualização " + manifest.version + " baixada; launcher será reiniciado.");
    return {};
}

}  // namespace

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
    const std::size_t parts = std::max(remote.size(), local.size());
    for (std::size_t i = 0; i < parts; ++i) {
        const std::uint32_t mine = i < local.size() ? local[i] : 0;
        const std::uint32_t theirs = i < remote.size() ? remote[i] : 0;
        if (theirs != mine) return theirs > mine;
    }
    return false;
}

void check_for_update(SharedConfig config, SharedPendingUpdate pending, WeakWindow window)
{
    if (!http::passes_https_rule(config->updateUrl)) return;

    http::Request request;
    request.url = config->updateUrl;
    http::ClientOptions options;
    options.timeout = std::chrono::seconds(10);
    options.https_redirects_only = true;
    auto body = http::fetch_text(request, options);
    if (!body) return;
    auto manifest = read_version_manifest(*body);
    if (!manifest || !is_valid_version_text(manifest->version)) return;

    const std::string& remote = manifest->version;
    if (!is_newer_version(parse_version(remote), parse_version(launcher_version))) {
        log_line(std::string("Launcher atualizado (local ") + launcher_version + ", remota " + remote + ").");
        return;
    }
    log_line(std::string("Atualização disponível: ") + launcher_version + " → " + remote);
    pending->set(*manifest);
    post_update_available(window, remote);
}

void on_install_update(const WeakWindow& window, const SharedPendingUpdate& pending)
{
    auto strong = window.upgrade();
    if (!strong) return;
    std::optional<VersionManifest> manifest = pending->get();
    strong->set_update_available(false);
    if (!manifest) {
        strong->set_status_text("Atualização não está mais disponível.");
        return;
    }
    strong->set_busy(true);
    strong->set_progress_visible(true);
    strong->set_status_text("Baixando atualização...");
    auto started = start_detached_thread(
        [manifest = std::move(*manifest), window]() mutable { apply_update(std::move(manifest), window); });
    // Without its worker the update failed before it began; never leave the window busy.
    if (!started) deliver_update_result(*strong, std::unexpected(started.error()));
}

void on_dismiss_update(const WeakWindow& window)
{
    if (auto strong = window.upgrade()) strong->set_update_available(false);
}

UpdateSystem UpdateSystem::real()
{
    return {platform::running_executable, platform::current_process_id, platform::start_update_script};
}

void apply_update(VersionManifest manifest, WeakWindow window, const UpdateSystem& system)
{
    post_update_result(window, run_update_steps(manifest, window, system));
}

}  // namespace kestrove

// The one-button voice-chat install: the TeamSpeak 3 client when none is
// found, the SaltyChat plugin when it is missing or outdated, the settings
// once; an Overwolf watcher runs beside it the whole time.
#include "installer/voice_install.h"

#include <algorithm>
#include <mutex>
#include <system_error>
#include <thread>

#include "installer/download.h"
#include "installer/process_control.h"
#include "installer/ts3_settings.h"
#include "installer/voice_detection.h"
#include "installer/voice_install_steps.h"
#include "log/log.h"
#include "paths.h"
#include "platform/process.h"
#include "platform/shell_link.h"

namespace kestrove {
namespace {

namespace fs = std::filesystem;

std::string hresult_text(std::uint32_t code)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string hex;
    for (int shift = 28; shift >= 0; shift -= 4) hex += digits[(code >> shift) & 0xF];
    return "HRESULT(0x" + hex + ")";
}

// The watcher's passes and the install's last one take turns, so whatever a
// pass ends is logged before the install's result, and no pass runs after it.
std::mutex overwolf_passes;

void remove_overwolf_once()
{
    kill_processes_containing("overwolf");
    kill_processes_with_prefix("OWInstaller");
}

// The installer's own silent mode; NSIS takes the rest after /D= as the
// folder, blanks included, so it is never quoted.
std::expected<void, std::string> run_installer(const fs::path& installer)
{
    const std::string parameters = "/S /D=" + ts3_install_dir().string();
    auto code = platform::run_elevated_and_wait(installer, parameters, true);
    if (!code) return std::unexpected(code.error());
    if (*code != 0)
        return std::unexpected("Instalador do TeamSpeak retornou erro (código " + std::to_string(*code) + ").");
    return {};
}

std::expected<void, std::string> run_steps(const LauncherConfig& config, const ProgressSink& progress,
                                           const VoiceInstallHooks& hooks, bool teamspeak_found,
                                           bool plugin_up_to_date)
{
    if (!teamspeak_found) {
        if (auto installed = install_teamspeak(config, progress, hooks); !installed) return installed;
    }
    if (!plugin_up_to_date) {
        if (auto installed = install_saltychat(config, progress, hooks); !installed) return installed;
    }
    return preconfigure_teamspeak(config, progress);
}

}  // namespace

void watch_overwolf(std::shared_ptr<const std::atomic<bool>> stop, std::chrono::milliseconds pause)
{
    while (true) {
        {
            const std::lock_guard turn(overwolf_passes);
            if (stop->load()) return;
            remove_overwolf_once();
        }
        std::this_thread::sleep_for(pause);
    }
}

void remove_overwolf_installers(const ProgressSink& progress, const VoiceInstallHooks& hooks)
{
    post_progress(progress, 82, "Removendo instaladores do Overwolf...");
    for (unsigned pass = 1;; ++pass) {
        const std::uint32_t terminated = kill_processes_containing("overwolf");
        if (any_process_starts_with("OWInstaller")) {
            kill_processes_with_prefix("OWInstaller");
        } else if (terminated == 0) {
            log_line("Overwolf finalizado após " + std::to_string(pass) + " tentativa(s).");
            return;
        }
        if (pass % 10 == 0)
            post_progress(progress, 83 + std::min(0.3 * pass, 15.0),
                          "Removendo Overwolf... (tentativa " + std::to_string(pass) + ")");
        if (pass >= hooks.removal_pass_limit) {
            log_line("Processos do Overwolf ainda em execução após " + std::to_string(pass) +
                     " tentativa(s); a instalação continua.");
            return;
        }
        if (hooks.between_removal_passes)
            hooks.between_removal_passes();
        else
            std::this_thread::sleep_for(hooks.removal_pause);
    }
}

std::expected<void, std::string> create_desktop_shortcut(const fs::path& target, std::string_view name)
{
    const std::uint32_t initialized = platform::com_initialize_apartment();
    if ((initialized & 0x80000000u) != 0)
        log_line("CoInitializeEx retornou " + hresult_text(initialized) + ", tentando mesmo assim.");

    platform::ShellLink link;
    if (auto set = link.set_path(target); !set)
        return std::unexpected("IShellLink::SetPath falhou: " + platform::com_error_text(set.error()));
    link.set_description(std::string(name) + " — Kestrove Launcher");
    auto desktop = platform::desktop_folder();
    if (!desktop) return std::unexpected("SHGetKnownFolderPath falhou: " + platform::com_error_text(desktop.error()));
    const fs::path file = *desktop / (std::string(name) + ".lnk");
    if (auto saved = link.save(file); !saved)
        return std::unexpected("IPersistFile::Save falhou: " + platform::com_error_text(saved.error()));
    log_line("Atalho '" + std::string(name) + "' criado em " + file.string());
    return {};
}

std::expected<void, std::string> VoiceInstallHooks::fetch(const PackageInfo& package, const fs::path& destination,
                                                         std::string_view label, const ProgressSink& progress) const
{
    if (download) return download(package.downloadUrl, destination, package.sha256, label, progress);
    return download_file(package.downloadUrl, destination, package.sha256, label, progress);
}

std::expected<void, std::string> install_teamspeak(const LauncherConfig& config, const ProgressSink& progress,
                                                   const VoiceInstallHooks& hooks)
{
    log_line("Instalando TeamSpeak...");
    post_progress(progress, 0, "Preparando download do TeamSpeak...");
    const fs::path installer = download_dir() / "teamspeak-setup.exe";
    if (auto downloaded = hooks.fetch(config.teamSpeak, installer, "Baixando TeamSpeak", progress); !downloaded)
        return downloaded;

    close_teamspeak();
    post_progress(progress, 80, "Instalando TeamSpeak (modo silencioso)...");
    if (auto ran = run_installer(installer); !ran) return ran;
    remove_overwolf_installers(progress, hooks);
    if (!detect_teamspeak().installed)
        return std::unexpected(std::string("TeamSpeak não foi detectado após a instalação."));

    post_progress(progress, 90, "Criando atalho na área de trabalho...");
    const fs::path client = ts3_install_dir() / "ts3client_win64.exe";
    std::error_code ignored;
    if (fs::exists(client, ignored)) {
        if (auto shortcut = create_desktop_shortcut(client, "TeamSpeak 3"); !shortcut)
            log_line("Falha ao criar atalho: " + shortcut.error());
    }
    post_progress(progress, 100, "TeamSpeak instalado!");
    log_line("TeamSpeak instalado com sucesso.");
    return {};
}

void run_voice_chat_install(SharedConfig config, ProgressSink progress, const VoiceInstallHooks& hooks)
{
    std::expected<void, std::string> result;
    std::shared_ptr<std::atomic<bool>> stop;
    // Nothing may escape the worker: whatever happens, the watcher is
    // stopped and one result is posted.
    try {
        const InstallStatus teamspeak = detect_teamspeak();
        const InstallStatus saltychat = detect_saltychat();
        const std::string& wanted = config->saltyChat.version;
        const bool plugin_up_to_date = saltychat.installed && (wanted.empty() || wanted == saltychat.version);

        stop = std::make_shared<std::atomic<bool>>(false);
        try {
            std::thread(watch_overwolf, stop, hooks.watcher_pause).detach();
        } catch (const std::system_error& error) {
            // The install's own removal passes still run.
            log_line(std::string("Vigia do Overwolf não pôde ser iniciado: ") + error.what());
        }
        result = run_steps(*config, progress, hooks, teamspeak.installed, plugin_up_to_date);
    } catch (const std::exception& error) {
        result = std::unexpected(std::string("Erro inesperado: ") + error.what());
    }
    try {
        const std::lock_guard turn(overwolf_passes);
        if (stop) stop->store(true);
        remove_overwolf_once();
    } catch (const std::exception&) {
    }
    post_voice_install_result(progress, std::move(result));
}

void run_voice_chat_install(SharedConfig config, ProgressSink progress)
{
    run_voice_chat_install(std::move(config), std::move(progress), VoiceInstallHooks{});
}

}  // namespace kestrove
